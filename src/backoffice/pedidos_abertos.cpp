/*
 * Turns the open-orders search and filter into statements over venda and venda_itens, and stores
 * an item's change of situacao together with the order's totals. Conditions travel as
 * TCondicaoSql, text beside its named values: BuscarPedido appends them to one where clause and
 * binds the values by name on each statement it runs. The filter's control values go to and come
 * from a JSON file, and the conditions are rebuilt from them for every search. An item change
 * recomputes the totals from the stored rows inside its own transaction and leaves the order
 * marked for upload.
 */
#include "backoffice/pedidos_abertos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <memory>

#include <nlohmann/json.hpp>

#include "backoffice/lista_base.h"
#include "core/db/texto_busca.h"
#include "core/db/update_db.h"
#include "core/formatacao.h"
#include "core/resource_sql.h"
#include "core/formato_br.h"
#include "sale/arredondamento.h"
#include "sale/consulta_cadastro.h"
#include "sale/classe_venda.h"
#include "sale/divisao_pedido.h"

namespace kv::backoffice {

namespace {

using Json = nlohmann::ordered_json;

db::Value IdValor(const QString& id) { return sale::IdInteiro(id); }

// Binds by name, so the text already set on `q` must hold each parameter of `c`; a fragment left
// out of the text must leave its values out too.
void Vincular(db::Query& q, const TCondicaoSql& c) {
  for (const auto& [nome, valor] : c.parametros) q.ParamByName(nome).SetValue(valor);
}

// Moves text and values together, so that neither arrives without the other. The separator is
// dropped when `destino` is still empty.
void Juntar(TCondicaoSql& destino, const TCondicaoSql& parte, const char* separador) {
  if (parte.sql.empty()) return;
  destino.sql += (destino.sql.empty() ? "" : separador) + parte.sql;
  destino.parametros.insert(destino.parametros.end(), parte.parametros.begin(), parte.parametros.end());
}

QString Txt(db::Query& q, const char* campo) { return sale::Texto(q, campo); }

}  // namespace

// The text has no leading " and ", unlike CondicaoDataPedido; BuscarPedido adds it. Index 0 adds
// no condition: Status 1 with Sincronizacao 2 gives "(ven_status = 'Pendente') and
// (ven.sincronizacao = 1)". The statement must give venda the alias ven.
TCondicaoSql CondicaoFiltroPedido(const TFiltroPedidoValores& f) {
  TCondicaoSql r;
  const auto mais = [&](const std::string& sql) { r.sql += (r.sql.empty() ? "" : " and ") + sql; };
  if (f.Status == 1) mais("(ven_status = 'Pendente')");
  if (f.Status == 2) mais("(ven_status = 'Cancelada')");
  if (f.Sincronizacao == 1) mais("(ven.sincronizacao = 0)");
  if (f.Sincronizacao == 2) mais("(ven.sincronizacao = 1)");
  // A null erro_sincronizacao fails this comparison just as an empty one does, so the null stored
  // by AtualizarTotalPedido takes an order out of this choice.
  if (f.Sincronizacao == 3) mais("(ven.erro_sincronizacao <> '')");
  if (!f.VendedorIdpk.trimmed().isEmpty()) {
    bool ok = false;
    const long long vendedor = f.VendedorIdpk.trimmed().toLongLong(&ok);
    // A seller id that is not a number finds nobody.
    mais("(ven_vendedor_idpk = :filtro_vendedor)");
    r.parametros.emplace_back("filtro_vendedor", db::Value(ok ? vendedor : 0LL));
  }
  return r;
}

// The leading " and " means this text can only follow another condition. Both ends count: an order
// dated exactly De or Ate is listed.
TCondicaoSql CondicaoDataPedido(const TFiltroPedidoValores& f) {
  TCondicaoSql r;
  r.sql = " and (ven_data between :filtro_de and :filtro_ate)";
  r.parametros.emplace_back("filtro_de", db::Value(f.De));
  r.parametros.emplace_back("filtro_ate", db::Value(f.Ate));
  return r;
}

TFiltroPedidoValores FiltroPedidoPadrao(const QDate& hoje) {
  TFiltroPedidoValores f;
  // addMonths keeps to a real date: from 31 March it gives the last day of February, not a day
  // early in March.
  f.De = hoje.addMonths(-1);
  f.Ate = hoje;
  return f;
}

bool SalvarFiltroPedido(const QString& arquivo, const TFiltroPedidoValores& f) {
  Json j = Json::object();
  j["cbbStatus"] = f.Status;
  j["cbbSincronizacao"] = f.Sincronizacao;
  if (!f.VendedorIdpk.trimmed().isEmpty()) {
    bool numero = false;
    // A numeric id is stored as a JSON number (" 12 " becomes 12) and another one as text;
    // CarregarFiltroPedido accepts both forms.
    const long long id = f.VendedorIdpk.trimmed().toLongLong(&numero);
    j["cbbVendedor"] = Json{{"usu_idpk", numero ? Json(id) : Json(f.VendedorIdpk.toStdString())},
                            {"usu_nome", f.VendedorNome.toStdString()}};
  }
  // The conditions as text beside the values (read back, they are built again from the values).
  j["where"] = TextoCondicao(CondicaoFiltroPedido(f));
  j["order_by"] = "";
  // QFile does not create folders, so without this the first save into a new folder would fail.
  QDir().mkpath(QFileInfo(arquivo).absolutePath());
  QFile::remove(arquivo);
  QFile out(arquivo);
  if (!out.open(QIODevice::WriteOnly)) return false;
  // Every character outside printable ASCII is written as a \u escape.
  const std::string texto = j.dump(-1, ' ', true);
  // A write that takes fewer bytes than the text has counts as a failure too.
  return out.write(texto.data(), static_cast<qint64>(texto.size())) == static_cast<qint64>(texto.size());
}

// Starts from the defaults and replaces only what the file holds. The dates are not in it, so they
// come from `hoje` on each load.
TFiltroPedidoValores CarregarFiltroPedido(const QString& arquivo, const QDate& hoje) {
  TFiltroPedidoValores f = FiltroPedidoPadrao(hoje);
  QFile in(arquivo);
  if (!in.open(QIODevice::ReadOnly)) return f;
  // With exceptions turned off, text that is not JSON gives a discarded value; that is no object,
  // so the next test catches it along with arrays and bare numbers.
  const Json j = Json::parse(in.readAll().toStdString(), nullptr, false);
  if (!j.is_object()) return f;
  // A missing, non-integer or out-of-range value reads as 0, the choice without a condition:
  // cbbStatus 7 against a maximum of 2 gives 0. A choice added to CondicaoFiltroPedido needs its
  // maximum raised here as well, or it is lost on loading.
  const auto inteiro = [&](const char* chave, int maximo) {
    if (!j.contains(chave) || !j[chave].is_number_integer()) return 0;
    const int v = j[chave].get<int>();
    return v >= 0 && v <= maximo ? v : 0;
  };
  f.Status = inteiro("cbbStatus", 2);
  f.Sincronizacao = inteiro("cbbSincronizacao", 3);
  if (j.contains("cbbVendedor") && j["cbbVendedor"].is_object()) {
    const Json& v = j["cbbVendedor"];
    // Reads the id whether it was saved as a number or as text. Other types give an empty text,
    // and an empty id means no seller condition.
    const auto texto = [&](const char* chave) {
      if (!v.contains(chave)) return QString();
      if (v[chave].is_string()) return QString::fromStdString(v[chave].get<std::string>());
      if (v[chave].is_number_integer()) return QString::number(v[chave].get<long long>());
      return QString();
    };
    f.VendedorIdpk = texto("usu_idpk");
    f.VendedorNome = texto("usu_nome");
  }
  return f;
}

std::vector<TDadosPedidos> BuscarPedido(sale::ContextoVenda& ctx, const TConsultaPedidos& c) {
  // Pending upload first, then newest: the order of IDX_VEN_EMP_TIPO_ORDEM.
  static const std::string kOrdemPedidos = "\r order by ven.sincronizacao desc, ven.ven_data desc, ven.ven_hora desc, ven.ven_idpk desc";
  std::string base = " from venda ven where (ven.ven_empresa_idpk = :empresa) and (ven.ven_tipo = 'pedido')";
  // The outer parentheses hold the `or` inside this condition; without them, orders with no seller
  // would also be listed from other companies and of other types.
  if (c.SomenteDoVendedor) base += " and ((ven.ven_vendedor_idpk = :usuario) or (ven.ven_vendedor_idpk is null))";
  TCondicaoSql resto = CondicaoDataPedido(c.Filtro);
  // Shared by the number probe and the page, so both see the same company, seller limit and
  // period. The text is set before the values because the parameters come from it. `resto` is
  // bound on each call, so each `sql` must contain its text. `Planos` gains one entry per call:
  // two when a number is searched, the probe's first.
  const auto preparar = [&](db::Query& q, const std::string& sql, const TCondicaoSql& extra) {
    q.SetSQL(sql);
    q.ParamByName("empresa").SetValue(IdValor(c.EmpresaIdpk));
    if (c.SomenteDoVendedor) q.ParamByName("usuario").SetValue(sale::IdOuNulo(c.UsuarioIdpk));
    Vincular(q, resto);
    Vincular(q, extra);
    if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  };

  TCondicaoSql busca;
  // Cut to the wider of the two names it is looked for in.
  constexpr int kLargura = 100;
  // The number is read from the trimmed text; the names are searched with the text as typed.
  const QString texto = db::TextoBusca(c.Busca.trimmed(), kLargura);
  if (!c.Busca.isEmpty()) {
    bool numero = false;
    const long long n = texto.toLongLong(&numero);
    bool porNumero = false;
    // A typed 0 goes straight to the names. "007" is looked up as "7" and "-12" as "-12", bound as
    // text.
    if (numero && n != 0) {
      // The number as typed: an order not numbered by the server yet is found by its negative number.
      busca.sql = " and (ven.ven_numero = :busca_numero)";
      busca.parametros.emplace_back("busca_numero", db::Value(QString::number(n)));
      // The probe applies the period but not the filter's status, synchronisation and seller. An
      // order with this number that those hide still counts as found, so the page comes back empty
      // instead of turning to the names; a number outside the period does turn to the names.
      db::Query q(*ctx.Leitura);
      // In the list's order, so it walks the orders' own index instead of the company's sales of the period.
      preparar(q, "select first 1 ven.ven_idpk" + base + resto.sql + busca.sql + kOrdemPedidos, busca);
      q.Open();
      porNumero = !q.IsEmpty();
    }
    if (!porNumero) {
      busca.sql = " and (lower(" + core::AplicarCollateSemAcento("ven.ven_cliente_nome") + ") like " +
                  db::ParametroBusca("busca", kLargura) + " escape '\\' or (lower(" +
                  core::AplicarCollateSemAcento("ven.ven_cliente_responsavel") + ") like " + db::ParametroBusca("busca", kLargura) +
                  " escape '\\'))";
      // Replaces the probe's values rather than adding to them: busca_numero is no longer in the
      // text, and preparar binds everything it is given.
      busca.parametros = {{"busca", db::Value(PadraoLike(db::TextoBusca(c.Busca, kLargura)))}};
    }
  }
  TCondicaoSql filtro = CondicaoFiltroPedido(c.Filtro);
  // The text goes after an existing where clause, so it needs its own " and ". The search
  // condition starts with one as well, which is why the two are joined below with an empty
  // separator.
  if (!filtro.sql.empty()) filtro.sql = " and " + filtro.sql;
  TCondicaoSql extra = busca;
  Juntar(extra, filtro, "");
  db::Query q(*ctx.Leitura);
  // Paging relies on the order ending in ven_idpk: two orders with the same date and time would
  // otherwise have no fixed place, and could repeat or go missing between pages.
  preparar(q,
           "SELECT FIRST " + std::to_string(std::max(0, c.Quantidade)) + " SKIP " + std::to_string(std::max(0, c.Primeiro)) +
               "\r ven.ven_idpk, ven.ven_numero, ven.ven_status, ven.ven_valor_total, ven.ven_desconto_valor, "
               "ven.ven_total_frete, ven.ven_total_despesas_acessorias, ven.ven_total_seguro, ven.ven_data, "
               "ven.ven_cliente_nome, ven.ven_cliente_responsavel, ven.erro_sincronizacao, ven.sincronizacao, "
               "ven.ven_sistema_integrado_idpk, ven.ven_catalogo_forma_recebimento, ven.ven_catalogo_pagar_entrega, "
               "ven.ven_origem_id, ven.ven_separacao_idpk" +
               base + resto.sql + extra.sql +
               kOrdemPedidos,
           extra);
  q.Open();
  std::vector<TDadosPedidos> r;
  TDadosPedidos d;
  for (q.First(); !q.Eof(); q.Next()) {
    // One record serves all the rows, so it is emptied first and nothing carries over from the row
    // before.
    d.LimparDadosPedido();
    d.PedidoIdpk = Txt(q, "ven_idpk").trimmed();
    d.Numero = Txt(q, "ven_numero");
    d.Status = Txt(q, "ven_status");
    d.ValorTotal = q.FieldByName("ven_valor_total").AsFloat();
    d.TotalDesconto = q.FieldByName("ven_desconto_valor").AsFloat();
    d.TotalFrete = q.FieldByName("ven_total_frete").AsFloat();
    d.TotalOutrasDespesas = q.FieldByName("ven_total_despesas_acessorias").AsFloat();
    d.TotalSeguro = q.FieldByName("ven_total_seguro").AsFloat();
    d.Data = q.FieldByName("ven_data").IsNull() ? QDate() : q.FieldByName("ven_data").AsDate();
    d.ClienteNome = Txt(q, "ven_cliente_nome");
    d.ClienteResponsavel = Txt(q, "ven_cliente_responsavel");
    d.ErroSincronizacao = Txt(q, "erro_sincronizacao");
    d.Pendente = q.FieldByName("sincronizacao").AsInteger() == 1;
    // A null becomes 0, which differs from kSistemaCatalogoDigital, so such an order gets no
    // charge lookup below.
    d.SistemaIntegradoIdpk = q.FieldByName("ven_sistema_integrado_idpk").IsNull() ? 0 : q.FieldByName("ven_sistema_integrado_idpk").AsLargeInt();
    d.CatalogoFormaRecebimento = q.FieldByName("ven_catalogo_forma_recebimento").IsNull() ? 0 : q.FieldByName("ven_catalogo_forma_recebimento").AsInteger();
    d.CatalogoPagarEntrega = Txt(q, "ven_catalogo_pagar_entrega");
    d.Parcial = !Txt(q, "ven_origem_id").trimmed().isEmpty();
    // A picking run is named by its id; the 0 an order's upload sends for "none" (and gets back from
    // the server) names none, or every order that went up would show as being picked and not load.
    d.Separacao = !q.FieldByName("ven_separacao_idpk").IsNull() && q.FieldByName("ven_separacao_idpk").AsLargeInt() > 0;
    r.push_back(d);
  }
  // Runs once the page has been read, with one lookup for each catalogue order whose
  // CatalogoPagarEntrega is not "S". The other orders keep CobrancaRecebida false, which there
  // means not asked rather than not received.
  for (TDadosPedidos& d : r)
    if (d.SistemaIntegradoIdpk == kSistemaCatalogoDigital && d.CatalogoPagarEntrega != QLatin1String("S"))
      d.CobrancaRecebida = sale::TVenda::ExisteCobrancaRecebidaVenda(ctx, d.PedidoIdpk);
  return r;
}

// Reads one page of top-level items, then gives each the text of its kit parts and add-ons. Parts
// do not count towards `pular` and `quantidade`: a kit with five parts takes one place.
std::vector<TItemPedido> BuscarProdutosPedido(sale::ContextoVenda& ctx, const QString& pedido, int pular, int quantidade,
                                              bool somenteAtivos) {
  db::Query q(*ctx.Leitura);
  // The main-photo test sits in the join, not in the where clause, so an item without a photo is
  // still listed. An order with a negative id is read by falling item id, because its items count
  // downwards: -1, -2, -3 is the order they were added in.
  q.SetSQL("SELECT FIRST " + std::to_string(std::max(0, quantidade)) + " SKIP " + std::to_string(std::max(0, pular)) +
           "\r prf.prf_foto_path, vei.vei_idpk, vei.vei_venda_idpk, vei.vei_produto_idpk, vei.vei_produto_nome, "
           "vei.vei_produto_tipo, vei.vei_quantidade, vei.vei_valor_unitario, vei.vei_valor_total, vei.vei_desconto_valor, "
           "vei.vei_desconto_tipo, vei.vei_detalhes, vei.situacao from venda_itens vei left outer join produto_foto prf on "
           "prf.prf_produto_idpk = vei.vei_produto_idpk and prf.prf_foto_principal = 1 where (vei.vei_item_pai_idpk is null) "
           "and (vei.vei_venda_idpk = :pedido)" + std::string(somenteAtivos ? " and (vei.situacao = 'A')" : "") +
           "\r order by vei.vei_idpk" + std::string(pedido.trimmed().toLongLong() < 0 ? " desc" : " asc"));
  q.ParamByName("pedido").SetValue(IdValor(pedido));
  q.Open();
  std::vector<TItemPedido> r;
  // Runs parallel to `r`: comentarios[n] belongs to r[n], so each item pushed needs its entry
  // here.
  std::vector<QString> comentarios;
  bool temKit = false;
  for (q.First(); !q.Eof(); q.Next()) {
    TItemPedido i;
    i.VendaItemIdpk = Txt(q, "vei_idpk").trimmed();
    i.VendaIdpk = Txt(q, "vei_venda_idpk").trimmed();
    i.ProdutoIdpk = Txt(q, "vei_produto_idpk").trimmed();
    i.Nome = Txt(q, "vei_produto_nome");
    i.TipoProduto = Txt(q, "vei_produto_tipo");
    i.FotoPath = Txt(q, "prf_foto_path");
    i.Quantidade = q.FieldByName("vei_quantidade").AsFloat();
    i.ValorUnitario = q.FieldByName("vei_valor_unitario").AsFloat();
    i.ValorTotal = q.FieldByName("vei_valor_total").AsFloat();
    i.Desconto = q.FieldByName("vei_desconto_valor").AsFloat();
    i.TipoDesconto = Txt(q, "vei_desconto_tipo");
    i.Cancelado = Txt(q, "situacao") == QLatin1String("C");
    comentarios.push_back(Txt(q, "vei_detalhes"));
    i.Detalhes = comentarios.back();
    temKit = temKit || i.TipoProduto == QLatin1String("K");
    r.push_back(i);
  }
  // An empty page ends here and spares the statements for parts and add-ons.
  if (r.empty()) return r;
  // The kits' parts and the add-ons of the whole order, one statement each, shared out to the page's
  // items; a kit's parts in the order they were added, as its lines are.
  QHash<QString, QStringList> partes;
  // Skipped when the page holds no kit. situacao is not tested, so a cancelled kit still shows its
  // parts. The keys are trimmed parent ids, the same form as VendaItemIdpk, or the lookup below
  // would miss them.
  if (temKit) {
    const std::string sqlPartes =
        "select vei_item_pai_idpk, vei_composicao_quantidade, vei_produto_nome, vei_detalhes from venda_itens "
        "where vei_venda_idpk = :pedido and vei_item_pai_idpk is not null order by " +
        sale::OrdemItensVenda("vei_idpk");
    auto p = ctx.Ler(sqlPartes.c_str(), {{"pedido", IdValor(pedido)}});
    for (p->First(); !p->Eof(); p->Next())
      partes[sale::Texto(*p, "vei_item_pai_idpk").trimmed()]
          << QString::fromStdString(core::FormatFloat("0.######", p->FieldByName("vei_composicao_quantidade").AsFloat())) +
                 QStringLiteral("x ") + sale::Texto(*p, "vei_produto_nome") + sale::Texto(*p, "vei_detalhes").trimmed();
  }
  const sale::TAdicionaisVenda adicionaisVenda(ctx, pedido);
  for (size_t n = 0; n < r.size(); ++n) {
    TItemPedido& i = r[n];
    QString texto;
    if (i.TipoProduto == QLatin1String("K")) {
      // A kit with no parts found gives an empty list and so gets no heading.
      const QStringList linhas = partes.value(i.VendaItemIdpk);
      if (!linhas.isEmpty()) texto = QStringLiteral("ITENS QUE COMPÕEM O KIT\r\n") + linhas.join(QStringLiteral("\r\n"));
    }
    const QString adicionais = adicionaisVenda.TextoItem(i.VendaItemIdpk, comentarios[n]);
    if (!adicionais.isEmpty()) {
      // Stands for add-ons alone: a kit's parts fill Adicionais but leave this false.
      i.TemAdicional = true;
      // After the kit's parts, with no separator.
      texto += adicionais;
    }
    i.Adicionais = texto;
  }
  return r;
}

// Lists the active payment lines only, by falling id.
std::vector<TFormaPgtoPedido> ListarFormasPagamentoPedido(sale::ContextoVenda& ctx, const QString& pedido) {
  auto q = ctx.Ler(
      "select vfp_idpk, vfp_forma_pagamento_descricao, vfp_forma_pagamento_parcelas, vfp_forma_pagamento_valor, "
      "vfp_classificacao from venda_forma_pagamento where (situacao = 'A') and (vfp_venda_idpk = :pedido) "
      "order by vfp_idpk desc",
      {{"pedido", IdValor(pedido)}});
  std::vector<TFormaPgtoPedido> r;
  // The values follow the field order of TFormaPgtoPedido. Classificacao and Parcelas are both
  // int, so swapping them in the struct would still compile and mix them up here.
  for (q->First(); !q->Eof(); q->Next())
    r.push_back({sale::Texto(*q, "vfp_forma_pagamento_descricao"), q->FieldByName("vfp_classificacao").AsInteger(),
                 q->FieldByName("vfp_forma_pagamento_parcelas").AsInteger(), q->FieldByName("vfp_forma_pagamento_valor").AsFloat()});
  return r;
}

namespace {

// The order's totals from its rows as they are now (its charges from its own row), stored; returns the
// new total. Runs inside the item change's transaction.
double AtualizarTotalPedido(sale::ContextoVenda& ctx, const QString& pedido) {
  // The sum has to count the situacao just written and not yet committed. Kit parts are left out
  // because the kit's own line carries the price.
  auto soma = ctx.Escrever(
      "select sum(vei_quantidade) as qtde, sum(cast(vei_valor_unitario as double precision) * vei_quantidade) "
      "as total_produtos, "
      "sum(vei_valor_total) as total from venda_itens where vei_venda_idpk = :id and situacao = 'A' and "
      "vei_item_pai_idpk is null",
      {{"id", IdValor(pedido)}});
  auto venda = ctx.Escrever(
      "select ven_total_frete, ven_total_seguro, ven_total_despesas_acessorias from venda where ven_idpk = :id",
      {{"id", IdValor(pedido)}});
  double valorTotalProdutos = 0;
  double valorTotalPedido = 0;
  // A sum over no rows still returns one row, with nulls. An order with every item cancelled
  // therefore totals 0, charges included: items of 30.00 with 10.00 freight give 40.00, and
  // cancelling the last item gives 0, not 10.00.
  if (!soma->FieldByName("qtde").IsNull()) {
    valorTotalPedido = sale::Arredondar2(soma->FieldByName("total").AsFloat()) + venda->FieldByName("ven_total_frete").AsFloat() +
                       venda->FieldByName("ven_total_seguro").AsFloat() + venda->FieldByName("ven_total_despesas_acessorias").AsFloat();
    valorTotalProdutos = soma->FieldByName("total_produtos").AsFloat();
  }
  // Rounds again because adding the charges as doubles can leave a residue: 0.1 + 0.2 is slightly
  // more than 0.3.
  valorTotalPedido = sale::Arredondar2(valorTotalPedido);
  ctx.Escrever(
      "update venda set ven_valor_total = :total, ven_produtos_valor = :produtos, sincronizacao = 1, "
      "erro_sincronizacao = null where ven_idpk = :id",
      {{"total", db::Value(valorTotalPedido)}, {"produtos", db::Value(sale::Arredondar2(valorTotalProdutos))},
       {"id", IdValor(pedido)}});
  return valorTotalPedido;
}

}  // namespace

double AlterarSituacaoItemPedido(sale::ContextoVenda& ctx, const QString& pedido, const QString& item, bool ativo) {
  double total = 0;
  // The item and the total in one transaction: stored apart, a failed total left an item cancelled
  // under the old total, and the order went up charging for it.
  ctx.ExecInTransaction([&] {
    const db::Value situacao(ativo ? "A" : "C");
    // Matches the item and the order together, so an item id belonging to another order changes
    // nothing and ends in the exception below.
    auto linha = ctx.Escrever("update venda_itens set situacao = :situacao where vei_idpk = :id and vei_venda_idpk = :pedido",
                              {{"situacao", situacao}, {"id", IdValor(item)}, {"pedido", IdValor(pedido)}});
    if (linha->RowsAffected() != 1) throw std::runtime_error("Item não encontrado no pedido.");
    // The parts follow their kit's situacao. The number of rows is not checked, since an ordinary
    // item has no parts.
    ctx.Escrever("update venda_itens set situacao = :situacao where vei_item_pai_idpk = :id",
                 {{"situacao", situacao}, {"id", IdValor(item)}});
    try {
      total = AtualizarTotalPedido(ctx, pedido);
    } catch (const std::exception& e) {
      // Changes the type so the caller can tell a failed total from a missing item, which stays a
      // plain runtime_error. It must still leave the lambda as an exception, or the item change
      // would be committed without its total.
      throw ETotalPedido(e.what());
    }
  });
  return total;
}

}  // namespace kv::backoffice
