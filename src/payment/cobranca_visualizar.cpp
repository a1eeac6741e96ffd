/*
 * Reads one recorded charge, by kind and id, into a TCobrancaVisualizada and turns its amount,
 * date and status into what the view draws. CarregarCobranca checks the id, picks the card or the
 * PIX table and fills the fields from queries that share their column names. The formatting
 * methods then work on that filled copy alone and run no SQL, so their order does not matter.
 */
#include "payment/cobranca_visualizar.h"

#include "core/formato_br.h"
#include "payment/cobranca_registros.h"

namespace kv::payment {

QString TCobrancaVisualizada::Valor_() const {
  return QString::fromStdString(core::FormatFloat("###,###,###,##0.00", Valor));
}

QString TCobrancaVisualizada::DataTexto() const { return Data.isValid() ? Data.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// The kind is tested first because the two tables have their own status words: "Recebido" is green
// on a card and gives an empty colour on a PIX. The comparison is exact, case included, and an
// unlisted status gives the empty string.
QString TCobrancaVisualizada::CorStatus() const {
  if (Pix) {
    if (Status == QLatin1String("Liquidado")) return QStringLiteral("#FF52C41A");
    if (Status == QLatin1String("Aguardando")) return QStringLiteral("#FFFADB14");
    if (Status == QLatin1String("Devolvido")) return QStringLiteral("#FFF5222D");
    return {};
  }
  if (Status == QLatin1String("Recebido")) return QStringLiteral("#FF52C41A");
  if (Status == QLatin1String("Incorreto")) return QStringLiteral("#FFFA8C16");
  if (Status == QLatin1String("Aguardando")) return QStringLiteral("#FFFADB14");
  if (Status == QLatin1String("Confirmado")) return QStringLiteral("#FF1677FF");
  if (Status == QLatin1String("Estornado")) return QStringLiteral("#FFF5222D");
  return {};
}

std::optional<TCobrancaVisualizada> CarregarCobranca(sale::ContextoVenda& ctx, const QString& tipo, const QString& idpk) {
  const QString id = IdNumerico(idpk);
  if (id.isEmpty()) return std::nullopt;
  const bool cartao = tipo == kTipoCartao;
  // Both queries alias their columns alike, so the reads below serve either table; the PIX one has
  // no tipo, rede or bandeira, which is why those are read only for a card.
  auto q = ctx.Ler(cartao ? "select fmc_descricao as descricao, fmc_tipo as tipo, fmc_valor as valor, fmc_status as status, "
                            "fmc_transacao_codigo as cod_transacao, fmc_transacao_data as data, fmc_transacao_nsu as "
                            "nsu_endtoend, fmc_transacao_rede as rede, fmc_transacao_bandeira as bandeira from "
                            "financeiro_movimento_cartao where fmc_idpk = :id"
                          : "select fmp_descricao as descricao, fmp_valor as valor, fmp_status as status, "
                            "fmp_pagamento_transacao_id as cod_transacao, fmp_data as data, fmp_pagamento_endtoend_id "
                            "as nsu_endtoend from financeiro_movimento_pix where fmp_idpk = :id",
                   {{"id", db::Value(id.toLongLong())}});
  if (q->IsEmpty()) return std::nullopt;
  TCobrancaVisualizada c;
  c.Pix = !cartao;
  c.Descricao = sale::Texto(*q, "descricao");
  c.Valor = q->FieldByName("valor").AsFloat();
  c.Status = sale::Texto(*q, "status");
  c.CodTransacao = sale::Texto(*q, "cod_transacao");
  // A null date leaves Data invalid, which DataTexto shows as an empty text.
  if (!q->FieldByName("data").IsNull()) c.Data = q->FieldByName("data").AsDateTime();
  c.NsuEndToEnd = sale::Texto(*q, "nsu_endtoend");
  if (cartao) {
    c.Rede = sale::Texto(*q, "rede");
    c.Bandeira = sale::Texto(*q, "bandeira");
    // A number outside 1 to 5 leaves Tipo empty.
    switch (q->FieldByName("tipo").AsInteger()) {
      case 1: c.Tipo = QStringLiteral("Débito"); break;
      case 2: c.Tipo = QStringLiteral("Crédito"); break;
      case 3: c.Tipo = QStringLiteral("Vale"); break;
      case 4: c.Tipo = QStringLiteral("Pix"); break;
      case 5: c.Tipo = QStringLiteral("Conta digital"); break;
      default: break;
    }
  } else {
    c.Tipo = QStringLiteral("PIX");
  }
  return c;
}

}  // namespace kv::payment
