/*
 * Goes once through the PIX charges still linked to payment lines and then through the card
 * machine's open documents, and records, unlinks or leaves each one. Both passes fill the one
 * result that AcertarCobrancasInicio returns. Errors are caught at two depths: around a single
 * charge, which then counts as open, and around a whole pass, so that a failure in the PIX pass
 * still lets the card-machine pass run.
 */
#include "payment/acerto_cobrancas_inicio.h"

#include "payment/cobranca_pix.h"
#include "payment/cobranca_pos.h"
#include "payment/cobranca_registros.h"

namespace kv::payment {

namespace {

constexpr const char* kUnidadeAcerto = "acerto.cobrancas.inicio";

// Lines of the open company's sales still open, linked to a PIX charge and not marked paid.
constexpr const char* kSqlLinhasPix =
    "select vfp_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, vfp_forma_pagamento_valor, "
    "vfp_forma_pagamento_valor_recebido, vfp_antecipado_pix_idpk, vfp_financeiro_conta_idpk from venda_forma_pagamento "
    "join venda on ven_idpk = vfp_venda_idpk where venda_forma_pagamento.situacao = 'A' and vfp_antecipado_pix_idpk "
    "is not null and coalesce(vfp_antecipado_status, 1) <> 2 and ven_status = 'Pendente' and ven_empresa_idpk = "
    ":empresa order by vfp_idpk";

// One payment line by id, whatever its state: AcertarPos has to see finished lines too, to drop
// their documents. The outer join keeps a line whose payment form is not found, and the
// classification then comes from the line itself.
constexpr const char* kSqlLinha =
    "select vfp_venda_idpk, vfp_forma_pagamento_idpk, vfp_forma_pagamento_valor, vfp_forma_pagamento_valor_recebido, "
    "vfp_financeiro_conta_idpk, coalesce(fop_classificacao, vfp_classificacao) as classificacao, "
    "coalesce(vfp_antecipado_status, 1) as antecipado, venda_forma_pagamento.situacao as situacao_linha "
    "from venda_forma_pagamento left outer join forma_pagamento on fop_idpk = vfp_forma_pagamento_idpk "
    "where vfp_idpk = :id";

// The received amount wins unless it is zero: a line of 50.00 with 0 received gives 50.00, with
// 30.00 received it gives 30.00.
double Valor(db::Query& q) {
  const double recebido = q.FieldByName("vfp_forma_pagamento_valor_recebido").AsFloat();
  return recebido != 0 ? recebido : q.FieldByName("vfp_forma_pagamento_valor").AsFloat();
}

// Keeps the list free of blanks and duplicates, in the order found: a sale with two paid charges
// is listed once.
void Acrescentar(std::vector<QString>& vendas, const QString& venda) {
  if (venda.trimmed().isEmpty()) return;
  for (const QString& v : vendas)
    if (v == venda) return;
  vendas.push_back(venda);
}

void AcertarPix(sale::ContextoVenda& ctx, IServicoPix& servico, TAcertoCobrancas& r) {
  struct TLinha {
    TCamposCobranca campos;
    QString pix;
  };
  // The lines are read to the end before the first charge is asked for, because the second loop
  // changes the same rows that the query selects by.
  std::vector<TLinha> linhas;
  auto q = ctx.Ler(kSqlLinhasPix, {{"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
  for (q->First(); !q->Eof(); q->Next()) {
    TLinha l;
    l.campos.Origem = kOrigemVenda;
    l.campos.OrigemIdpk = sale::Texto(*q, "vfp_venda_idpk");
    l.campos.FormaPgtoIdpk = sale::Texto(*q, "vfp_forma_pagamento_idpk");
    l.campos.VendaFormaPgtoIdpk = sale::Texto(*q, "vfp_idpk");
    l.campos.ValorCobranca = Valor(*q);
    l.campos.FinanceiroContaIdpk = sale::Texto(*q, "vfp_financeiro_conta_idpk");
    // Set here instead of read from the payment form: the link to a PIX charge is what selected
    // the line.
    l.campos.FormaPgtoClassificacao = 17;
    l.campos.TipoCobranca = kTipoPix;
    l.pix = sale::Texto(*q, "vfp_antecipado_pix_idpk");
    linhas.push_back(l);
  }
  for (TLinha& l : linhas) {
    TCobrancaPix cobranca(ctx, servico);
    cobranca.Campos = l.campos;
    cobranca.PixIdpk = l.pix;
    try {
      // This call also records a settled charge, so nothing is left to write when Paga is true.
      // The sale's id is then read from cobranca.Campos, the copy the recording worked on, not
      // from l.
      const TConsultaPix c = cobranca.ConsultarCobrancaPix();
      if (c.Paga) {
        Acrescentar(r.VendasPagas, cobranca.Campos.OrigemIdpk);
      } else if (c.Respondeu && (c.Status == QLatin1String("Expirado") || c.Status == QLatin1String("Cancelado") ||
                                 c.Status == QLatin1String("Cancelada"))) {
        // Reached only when the server answered with a final status; silence goes to the branch
        // below and keeps the link. The count comes after the unlinking, so if that throws, the
        // charge is counted once, as open.
        DesvincularCobrancaPix(ctx, cobranca.Campos, l.pix);
        ++r.Encerradas;
      } else {
        ++r.Abertas;
        // An answer without success also has an empty Hash, but its Status is empty too, so the
        // test for "Aguardando" keeps it out of this list.
        if (c.Respondeu && c.Status == QLatin1String("Aguardando") && c.Hash.trimmed().isEmpty())
          Acrescentar(r.VendasSemCodigo, cobranca.Campos.OrigemIdpk);
      }
    } catch (const std::exception& e) {
      ++r.Abertas;
      ctx.Registrar(e, "AcertarCobrancaPix", kUnidadeAcerto);
    }
  }
}

void AcertarPos(sale::ContextoVenda& ctx, TTrocaPos& troca, const QString& bancoPos, const QString& contaPos,
                TAcertoCobrancas& r) {
  for (const auto& [linha, documento] : TTrocaPos::DocumentosAbertos()) {
    try {
      auto q = ctx.Ler(kSqlLinha, {{"id", db::Value(IdNumerico(linha).toLongLong())}});
      if (q->IsEmpty() || sale::Texto(*q, "situacao_linha") != QLatin1String("A") ||
          q->FieldByName("antecipado").AsInteger() == 2) {
        // The line is gone or already paid: nothing is left to record against the document.
        TTrocaPos::EsquecerDocumentoAberto(linha);
        continue;
      }
      TCamposCobranca c;
      c.Origem = kOrigemVenda;
      c.OrigemIdpk = sale::Texto(*q, "vfp_venda_idpk");
      c.FormaPgtoIdpk = sale::Texto(*q, "vfp_forma_pagamento_idpk");
      c.VendaFormaPgtoIdpk = linha;
      c.ValorCobranca = Valor(*q);
      c.FormaPgtoClassificacao = q->FieldByName("classificacao").AsInteger();
      c.FinanceiroContaIdpk = sale::Texto(*q, "vfp_financeiro_conta_idpk");
      // The line's own account has priority; the configured one only fills a blank.
      if (c.FinanceiroContaIdpk.trimmed().isEmpty()) c.FinanceiroContaIdpk = contaPos;
      c.DescricaoCobranca = QStringLiteral("COBRANÇA POS - ") + documento;
      const std::optional<Json> doc = troca.ConsultarCobrancaPos(documento);
      if (!doc) {
        ++r.Abertas;
        continue;
      }
      // If this throws, the two lines below are skipped: the document stays on the device for the
      // next start and the charge counts as open.
      ProcessarDocumentoPos(ctx, c, *doc, {documento, bancoPos});
      TTrocaPos::EsquecerDocumentoAberto(linha);
      Acrescentar(r.VendasPagas, c.OrigemIdpk);
    } catch (const std::exception& e) {
      ++r.Abertas;
      ctx.Registrar(e, "AcertarCobrancaPos", kUnidadeAcerto);
    }
  }
}

}  // namespace

TAcertoCobrancas AcertarCobrancasInicio(sale::ContextoVenda& ctx, IServicoPix* pix, TTrocaPos* pos,
                                        const QString& bancoPosIdpk, const QString& contaPosIdpk) {
  TAcertoCobrancas r;
  if (ctx.Sessao.EmpresaAbertaIdpk.trimmed().isEmpty()) return r;
  if (pix) {
    try {
      // The outer catch takes what is thrown outside the single charges, such as a failure of the
      // line query. What r had gathered by then is still returned.
      AcertarPix(ctx, *pix, r);
    } catch (const std::exception& e) {
      ctx.Registrar(e, "AcertarCobrancasPix", kUnidadeAcerto);
    }
  }
  if (pos) {
    try {
      AcertarPos(ctx, *pos, bancoPosIdpk, contaPosIdpk, r);
    } catch (const std::exception& e) {
      ctx.Registrar(e, "AcertarCobrancasPos", kUnidadeAcerto);
    }
  }
  return r;
}

}  // namespace kv::payment
