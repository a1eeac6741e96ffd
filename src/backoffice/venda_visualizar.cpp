/*
 * Turns a sale's rows into display text for the sale view and makes the view's writes on the
 * synchronisation columns. Loading reads the sale, then its NFC-e, then the item count, and
 * gathers both synchronisation errors into one text; payment lines are a separate read that
 * depends on nothing loaded before. Results are plain structs holding copies, so they outlive the
 * queries. The writes do not touch a struct already loaded, so the sale must be loaded again to
 * show their effect.
 */
#include "backoffice/venda_visualizar.h"

#include <QDateTime>

#include "core/formatacao.h"
#include "core/formato_br.h"
#include "sale/arredondamento.h"

namespace kv::backoffice {

namespace {

// Rounds with the sale's own rounding before formatting, so the format pattern is not what decides
// the cents.
QString Moeda(double v) { return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", sale::Arredondar2(v))); }
// The column must be in the query's select list. Callers that need to tell null from a value test
// IsNull themselves.
QString Txt(db::Query& q, const char* c) { return QString::fromStdString(q.FieldByName(c).AsString()); }

// Points at string literals, which live as long as the program, so it can be returned by value.
// The texts hold accents and are read back with fromUtf8.
struct TTagStatus {
  const char* texto;
  const char* cor;
  const char* botao;
};
// The default also serves 0, which the loader uses for a null status: it reads as status 1 does
// but in another colour. An empty botao means the state offers no button.
TTagStatus TagNfce(int status) {
  switch (status) {
    case 1: return {"AGUARDANDO", "#1D39C4", ""};
    case 2: return {"INCORRETA", "#FFA500", "Mostrar erro"};
    case 3: return {"EMITIDA", "#389E0D", ""};
    case 4: return {"CANCELADA", "#F5222E", ""};
    case 5: return {"REJEITADA", "#531DAB", "Mostrar rejeição"};
    case 6: return {"ESTORNADA", "#F5222E", ""};
    default: return {"AGUARDANDO", "#F5222D", ""};
  }
}

}  // namespace

// Shows at most four decimals and drops trailing zeros.
QString FormatarQuantidadeItem(double q) {
  return QString::fromStdString(core::FormatFloat("###,###,###,##0.####", q));
}

// The error loses its accents and capitals before the search, so the phrase below must stay
// unaccented and in lower case or it would match nothing. "Já existe outra NFCe com mesmo número e
// série" matches, also with other text around it.
bool ErroNfceDuplicada(const QString& erro) {
  QString t = QString::fromStdString(core::SubstituirCaracteresAcentuados(erro.toStdString())).toLower();
  return t.contains(QStringLiteral("ja existe outra nfce com mesmo numero e serie"));
}

// An id that is not a number, or one with no row, comes back with Existe false and just VendaIdpk
// filled. Negative ids are looked up like the others, since a sale without a server id can be
// viewed too.
TVisualizacaoVenda CarregarVisualizacaoVenda(sale::ContextoVenda& ctx, const QString& vendaIdpk) {
  TVisualizacaoVenda v;
  v.VendaIdpk = vendaIdpk.trimmed();
  bool ok = false;
  const long long id = v.VendaIdpk.toLongLong(&ok);
  if (!ok) return v;
  // The outer join keeps a sale that has no price table.
  auto q = ctx.Ler(
      "select ven_idempotente, ven_cliente_idpk, ven_cliente_nome, ven_cliente_apelido, ven_cliente_documento, ven_valor_total, "
      "ven_desconto_valor, ven_desconto_tipo, ven_total_frete, ven_data, ven_data_venda, ven_numero, ven_status, ven_tipo, "
      "erro_sincronizacao, ven_origem_id, ven_origem, ven_total_seguro, ven_vendedor_nome, ven_tabela_preco_idpk, "
      "ven_total_despesas_acessorias, ven_produtos_valor, tap_descricao from venda left outer join tabela_preco on "
      "ven_tabela_preco_idpk = tap_idpk where (ven_idpk = :id)",
      {{"id", db::Value(id)}});
  if (q->IsEmpty()) return v;
  v.Existe = true;
  QString tipo = Txt(*q, "ven_tipo");
  tipo = tipo.left(1).toUpper() + tipo.mid(1).toLower();
  const QString numero = Txt(*q, "ven_numero").trimmed();
  const QString status = Txt(*q, "ven_status");
  // Gives "Venda - 15" or "Venda - Sem número"; a cancelled or refused sale gets another title
  // further down.
  v.Titulo = tipo + (numero.isEmpty() ? QStringLiteral(" - Sem número") : QStringLiteral(" - ") + numero);
  v.Valor = Moeda(q->FieldByName("ven_valor_total").AsFloat());
  const QString erroVenda = Txt(*q, "erro_sincronizacao").trimmed();
  if (!erroVenda.isEmpty()) v.ErroTexto = QStringLiteral("Venda: ") + erroVenda;
  v.Cliente = Txt(*q, "ven_cliente_nome");
  if (v.Cliente.isEmpty()) v.Cliente = QStringLiteral("Cliente não informado");
  v.Documento = Txt(*q, "ven_cliente_documento");
  v.ClienteCadastrado = !q->FieldByName("ven_cliente_idpk").IsNull() && !Txt(*q, "ven_cliente_idpk").trimmed().isEmpty();
  v.Vendedor = Txt(*q, "ven_vendedor_nome");
  const QString tabela = Txt(*q, "ven_tabela_preco_idpk").trimmed();
  if (!tabela.isEmpty()) v.TabelaPreco = tabela + QStringLiteral(" - ") + Txt(*q, "tap_descricao");
  if (!q->FieldByName("ven_data").IsNull()) v.DataGeracao = q->FieldByName("ven_data").AsDate().toString(QStringLiteral("dd/MM/yyyy"));
  if (!q->FieldByName("ven_data_venda").IsNull())
    v.DataVenda = q->FieldByName("ven_data_venda").AsDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  v.Frete = Moeda(q->FieldByName("ven_total_frete").AsFloat());
  v.Seguro = Moeda(q->FieldByName("ven_total_seguro").AsFloat());
  v.OutrasDespesas = Moeda(q->FieldByName("ven_total_despesas_acessorias").AsFloat());
  v.TotalProdutos = Moeda(q->FieldByName("ven_produtos_valor").AsFloat());
  v.Total = v.Valor;
  // A "%" discount is shown as a percentage as stored; any other type is taken as an amount of
  // money.
  v.Desconto = Txt(*q, "ven_desconto_tipo") == QLatin1String("%")
                   ? QString::fromStdString(core::FormatFloat("% ###,###,###,##0.00", q->FieldByName("ven_desconto_valor").AsFloat()))
                   : Moeda(q->FieldByName("ven_desconto_valor").AsFloat());
  // Compared in capitals, while the title keeps the status as stored: "Venda Cancelada #15". This
  // test comes before the kind of sale, so a cancelled one is red whatever its kind.
  const QString st = status.toUpper();
  if (st == QLatin1String("CANCELADA") || st == QLatin1String("RECUSADO") || st == QLatin1String("CANCELADO")) {
    v.Titulo = tipo + QStringLiteral(" ") + status + QStringLiteral(" #") + numero;
    v.CorLinha = QStringLiteral("#FF0000");
  } else if (tipo.toLower() == QLatin1String("venda")) {
    v.CorLinha = QStringLiteral("#52C41A");
  } else if (tipo.toLower() == QStringLiteral("bonificação")) {
    v.CorLinha = QStringLiteral("#FA8C16");
  } else {
    v.CorLinha = QStringLiteral("#000000");
  }

  // The sale's own NFC-e, by its id or by its key (an empty key matches nothing).
  const QString chave = Txt(*q, "ven_idempotente").trimmed();
  db::Query n(*ctx.Leitura);
  // The parentheses around the id and key alternatives keep the origin test applied to both. Among
  // several, status 3 wins, then the highest id: with 10 (status 3) and 12 (status 2), 10 is
  // shown.
  n.SetSQL(std::string("select first 1 nof_idpk, nof_serie, nof_numero, nof_data_emissao, nof_chave, nof_status, nof_erro, "
                       "erro_sincronizacao, nof_total_nota from nfce where (nof_origem_id = :origem") +
           (chave.isEmpty() ? "" : " or origem_idempotente = :chave") +
           ") and nof_origem = 1 order by case when nof_status = 3 then 0 else 1 end, nof_idpk desc");
  // Bound as text because nof_origem_id holds the sale's id as text.
  n.ParamByName("origem").SetValue(db::Value(v.VendaIdpk));
  // The parameter exists in the statement just when the key clause was added, so both tests on
  // chave must stay the same.
  if (!chave.isEmpty()) n.ParamByName("chave").SetValue(db::Value(chave));
  n.Open();
  if (!n.IsEmpty()) {
    v.TemNfce = true;
    TNfceVisualizacao& f = v.Nfce;
    f.Idpk = Txt(n, "nof_idpk").trimmed();
    f.Chave = Txt(n, "nof_chave").trimmed();
    // From here the key is not empty even when the NFC-e has none; code that needs a real key
    // cannot test for emptiness.
    if (f.Chave.isEmpty()) f.Chave = QStringLiteral("Sem chave de acesso");
    f.Numero = Txt(n, "nof_numero").trimmed();
    f.Serie = Txt(n, "nof_serie").trimmed();
    f.NumeroSerie = f.Numero + QStringLiteral("/") + f.Serie;
    if (!n.FieldByName("nof_data_emissao").IsNull())
      f.Emissao = n.FieldByName("nof_data_emissao").AsDate().toString(QStringLiteral("dd/MM/yyyy"));
    f.Status = n.FieldByName("nof_status").IsNull() ? 0 : n.FieldByName("nof_status").AsInteger();
    const TTagStatus tag = TagNfce(f.Status);
    f.TagTexto = QString::fromUtf8(tag.texto);
    f.TagCor = QString::fromUtf8(tag.cor);
    f.Erro = Txt(n, "nof_erro");
    // Needs both an error text and a state with a label: status 5 without nof_erro shows no
    // button, nor does status 3 with one.
    f.BotaoRejeicao = f.Erro.trimmed().isEmpty() ? QString() : QString::fromUtf8(tag.botao);
    f.ErroSincronizacao = Txt(n, "erro_sincronizacao").trimmed();
    f.TotalNota = n.FieldByName("nof_total_nota").AsFloat();
    if (!f.ErroSincronizacao.isEmpty()) {
      // A duplicated number swaps the offer from clearing the error to updating the NFC-e; other
      // errors keep the struct's defaults.
      if (ErroNfceDuplicada(f.ErroSincronizacao)) {
        v.MostrarAtualizarNfce = true;
        v.MostrarLimparErro = false;
      }
      // Goes on a second line when the sale has an error of its own.
      v.ErroTexto += (v.ErroTexto.isEmpty() ? QString() : QStringLiteral("\r\n")) + QStringLiteral("NFC-e: ") + f.ErroSincronizacao;
    }
  }
  // Counts active lines without a parent item: one parent with three child lines counts as 1. A
  // count returns a row even when nothing matches, so no empty test is needed.
  auto c = ctx.Ler(
      "select count(*) as qtde_itens from venda_itens where (vei_item_pai_idpk is null) and (vei_venda_idpk = :id) and "
      "(situacao = 'A')",
      {{"id", db::Value(id)}});
  v.QuantidadeItens = QString::number(c->FieldByName("qtde_itens").AsInteger());
  return v;
}

// An id that is not a number gives an empty list, the same as a sale without active payment lines.
// The newest line comes first.
std::vector<TPagamentoVisualizacao> PagamentosVenda(sale::ContextoVenda& ctx, const QString& vendaIdpk) {
  bool ok = false;
  const long long id = vendaIdpk.trimmed().toLongLong(&ok);
  std::vector<TPagamentoVisualizacao> r;
  if (!ok) return r;
  // The charge ids are taken from the joined tables, not from the link columns, so a link that
  // leads to no row comes back null while the outer joins keep the payment line.
  auto q = ctx.Ler(
      "select vfp_idpk, vfp_forma_pagamento_descricao, vfp_forma_pagamento_parcelas, vfp_forma_pagamento_valor, "
      "vfp_classificacao, fmp_idpk, fmc_idpk from venda_forma_pagamento vfp left outer join financeiro_movimento_pix on "
      "fmp_idpk = vfp_antecipado_pix_idpk left outer join financeiro_movimento_cartao on fmc_idpk = "
      "vfp_antecipado_cartao_idpk where (vfp.situacao = 'A') and (vfp_venda_idpk = :id) order by vfp_idpk desc",
      {{"id", db::Value(id)}});
  for (q->First(); !q->Eof(); q->Next()) {
    TPagamentoVisualizacao p;
    p.Idpk = Txt(*q, "vfp_idpk").trimmed();
    p.Descricao = Txt(*q, "vfp_forma_pagamento_descricao");
    p.Classificacao = q->FieldByName("vfp_classificacao").IsNull() ? 0 : q->FieldByName("vfp_classificacao").AsInteger();
    p.Parcelas = q->FieldByName("vfp_forma_pagamento_parcelas").IsNull() ? 0 : q->FieldByName("vfp_forma_pagamento_parcelas").AsInteger();
    p.Valor = q->FieldByName("vfp_forma_pagamento_valor").AsFloat();
    // A line has a charge when the charge is there to be shown: a line's link of 0 (as a sale comes
    // back from the server) or to a charge never received offered "VER COBRANÇA" on a cash line, which
    // opened an empty box with an error.
    p.CartaoIdpk = Txt(*q, "fmc_idpk").trimmed();
    p.PixIdpk = Txt(*q, "fmp_idpk").trimmed();
    r.push_back(p);
  }
  return r;
}

// Fills just the id, series, number and total. Status stays 0 and the tag and error texts stay
// empty, which says nothing about the NFC-e's real state.
std::optional<TNfceVisualizacao> LerNfceVisualizacao(sale::ContextoVenda& ctx, const QString& nfceIdpk) {
  if (nfceIdpk.trimmed().isEmpty()) return std::nullopt;
  db::Query n(*ctx.Leitura);
  n.SetSQL("select nof_idpk, nof_serie, nof_numero, nof_total_nota from nfce where nof_idpk = :id");
  n.ParamByName("id").SetValue(sale::IdInteiro(nfceIdpk));
  n.Open();
  if (n.IsEmpty()) return std::nullopt;
  TNfceVisualizacao f;
  f.Idpk = Txt(n, "nof_idpk").trimmed();
  f.Serie = Txt(n, "nof_serie").trimmed();
  f.Numero = Txt(n, "nof_numero").trimmed();
  f.TotalNota = n.FieldByName("nof_total_nota").AsFloat();
  return f;
}

// One transaction covers both rows, so the sale is not queued again with its NFC-e's error left
// behind, or the reverse. A blank nfceIdpk means the sale alone.
void LimparErroVenda(sale::ContextoVenda& ctx, const QString& vendaIdpk, const QString& nfceIdpk) {
  ctx.ExecInTransaction([&] {
    ctx.Escrever("update venda set erro_sincronizacao = null, sincronizacao = 1 where ven_idpk = :id",
                 {{"id", sale::IdInteiro(vendaIdpk)}});
    if (!nfceIdpk.trimmed().isEmpty())
      ctx.Escrever("update nfce set erro_sincronizacao = null, sincronizacao = 1 where nof_idpk = :id",
                   {{"id", sale::IdInteiro(nfceIdpk)}});
  });
}

// False does not mean nothing was written: "120" is marked sent and gives true, "-7" has its error
// cleared but keeps its queue state and gives false, and text that is not a number writes nothing.
bool MarcarVendaNfceConfirmada(sale::ContextoVenda& ctx, const QString& vendaIdpk) {
  bool ok = false;
  const long long id = vendaIdpk.trimmed().toLongLong(&ok);
  if (!ok) return false;
  // A sale the server has not given an id yet must still go up: only its error is cleared.
  const bool enviada = id > 0;
  ctx.ExecInTransaction([&] {
    ctx.Escrever(enviada ? "update venda set erro_sincronizacao = null, sincronizacao = 0 where ven_idpk = :id"
                         : "update venda set erro_sincronizacao = null where ven_idpk = :id",
                 {{"id", db::Value(id)}});
  });
  return enviada;
}

}  // namespace kv::backoffice
