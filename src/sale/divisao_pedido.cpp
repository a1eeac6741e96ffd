#include "sale/divisao_pedido.h"

#include "core/formatacao.h"

#include <QRegularExpression>
#include <cmath>
#include <string>
#include <unordered_map>

#include "core/formato_br.h"
#include "sale/arredondamento.h"
#include "sale/numero_br.h"

namespace kv::sale {

namespace {

constexpr double kEpsilonQtde = 1e-9;

db::Value Id(const QString& id) { return IdInteiro(id); }
db::Value Id(qint64 id) { return db::Value(static_cast<long long>(id)); }

bool Porcentagem(const QString& tipo) { return tipo == QStringLiteral("%"); }

// The money a line's discount amounts to on `qtde` units.
double DescontoEmDinheiro(const QString& tipo, double valor, double unitario, double qtde) {
  return Porcentagem(tipo) ? unitario * qtde * valor / 100.0 : valor;
}

// The statements of one write transaction, each prepared the first time it runs and run again
// with new values after that (a split or an undo runs the same few statements for every line).
// A statement's result stays readable until the same statement runs again.
class TComandos {
 public:
  explicit TComandos(ContextoVenda& ctx) : ctx_(ctx) {}
  db::Query& operator()(const char* sql, std::initializer_list<ParametroSql> params = {}) {
    auto& q = comandos_[sql];
    if (!q) {
      q = std::make_unique<db::Query>(*ctx_.Escrita, ctx_.TransacaoEscrita);
      q->SetSQL(sql);
    }
    for (const auto& [nome, valor] : params) q->ParamByName(nome).SetValue(valor);
    q->Run();
    return *q;
  }

 private:
  ContextoVenda& ctx_;
  std::unordered_map<std::string, std::unique_ptr<db::Query>> comandos_;
};

// A line of an order as it is now, read inside the write transaction.
struct TLinhaPedido {
  qint64 idpk = 0;
  qint64 vendaIdpk = 0;
  bool ativa = false;
  bool filha = false;
  double quantidade = 0;
  double unitario = 0;
  double desconto = 0;
  QString tipoDesconto;
  QString tipoProduto;
  QString nome;
};

std::optional<TLinhaPedido> LerLinha(TComandos& sql, const QString& idpk, bool somenteAtiva) {
  db::Query* q = &sql(
      somenteAtiva
          ? "select vei_idpk, vei_venda_idpk, vei_item_pai_idpk, vei_quantidade, vei_valor_unitario, vei_desconto_valor, "
            "vei_desconto_tipo, vei_produto_tipo, vei_produto_nome, situacao from venda_itens where vei_idpk = :id "
            "and situacao = 'A'"
          : "select vei_idpk, vei_venda_idpk, vei_item_pai_idpk, vei_quantidade, vei_valor_unitario, vei_desconto_valor, "
            "vei_desconto_tipo, vei_produto_tipo, vei_produto_nome, situacao from venda_itens where vei_idpk = :id",
      {{"id", Id(idpk)}});
  if (q->IsEmpty()) return std::nullopt;
  TLinhaPedido l;
  l.idpk = q->FieldByName("vei_idpk").AsLargeInt();
  l.vendaIdpk = q->FieldByName("vei_venda_idpk").AsLargeInt();
  l.filha = !q->FieldByName("vei_item_pai_idpk").IsNull();
  l.ativa = Texto(*q, "situacao") == QStringLiteral("A");
  l.quantidade = q->FieldByName("vei_quantidade").AsFloat();
  l.unitario = q->FieldByName("vei_valor_unitario").AsFloat();
  l.desconto = q->FieldByName("vei_desconto_valor").AsFloat();
  l.tipoDesconto = Texto(*q, "vei_desconto_tipo");
  l.tipoProduto = Texto(*q, "vei_produto_tipo");
  l.nome = Texto(*q, "vei_produto_nome");
  return l;
}

QString Qtde(double v) { return QString::number(v, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(',')); }

}  // namespace

bool TDivisaoPedido::IniciarVendaParcial(const QString& APedidoIdpk) {
  if (!venda_.VendaIdpk.isEmpty() && venda_.VendaParcial && venda_.OrigemIdpk.trimmed() == APedidoIdpk.trimmed())
    return true;
  venda_.IniciarNovaVendaParcial(APedidoIdpk);
  return !venda_.VendaIdpk.isEmpty();
}

void TDivisaoPedido::InserirProdutosVendaParcial(const QString& APedidoIdpk, const std::vector<TProdutosVenda>& linhas) {
  const QString parcial = venda_.VendaIdpk;
  if (parcial.isEmpty() || !venda_.VendaParcial || venda_.OrigemIdpk.trimmed() != APedidoIdpk.trimmed())
    throw EDivisaoPedido("A venda parcial não foi iniciada.");
  const qint64 pedido = Id(APedidoIdpk).AsInt64();
  ctx_.ExecInTransaction([&] {
    TComandos sql(ctx_);
    const QDateTime agora = ctx_.Agora();
    // The next local line id, asked once and counted down; a kit's parts take ids of their own, so
    // it is asked again after a kit.
    qint64 proximoId = 0;
    for (const TProdutosVenda& e : linhas) {
      const double q = e.QuantidadeDividida;
      if (q == 0) continue;
      const auto origem = LerLinha(sql, e.VendaProdutoIdpk, false);
      if (!origem || origem->vendaIdpk != pedido || origem->filha || !origem->ativa)
        throw EDivisaoPedido(QStringLiteral("O item %1 não está mais disponível no pedido.")
                                 .arg(origem ? origem->nome : e.VendaProdutoIdpk)
                                 .toStdString());
      // The line as it is now: a receive may have changed it since the screen listed it, and the
      // quantity listed then moved units the order no longer held (they were sold twice).
      const double Q = origem->quantidade;
      if (q < 0 || q > Q + kEpsilonQtde)
        throw EDivisaoPedido(QStringLiteral("Quantidade do item %1 maior que a disponível no pedido (%2).")
                                 .arg(origem->nome, Qtde(Q))
                                 .toStdString());
      const bool inteira = std::fabs(Q - q) <= kEpsilonQtde;
      const double U = origem->unitario, D = origem->desconto;
      const QString T = origem->tipoDesconto;
      // The discount the new line takes: the same percentage, or its share of the money to the cent
      // (all that is left when the whole line goes). Left unrounded, the columns' four decimals and
      // the undo's cents made the line's discount drift by fractions of a cent over splits and undos:
      // money appeared or went missing.
      double M = 0, descontoNovo = 0;
      if (D != 0) {
        if (Porcentagem(T)) {
          M = U * q * D / 100.0;
          descontoNovo = D;
        } else {
          M = inteira ? D : Arredondar2(D * q / Q);
          descontoNovo = M;
        }
      }
      // The package multiplier goes with the line: left at its default of 1, a line of 12-packs was
      // taken from stock as single units when the partial sale was finished.
      const qint64 novo = proximoId != 0 ? proximoId : ctx_.MinCode("vei_idpk", "venda_itens");
      proximoId = novo - 1;
      sql(
          "insert into venda_itens (situacao, origem_idpk, origem_quantidade, origem_desconto_tipo, "
          "origem_desconto_valor, vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_produto_unidade, "
          "vei_produto_codigo_interno, vei_produto_sku, vei_produto_cod_barra, vei_produto_pacote_barra_idpk, "
          "vei_produto_anp_idpk, vei_regra_fiscal_idpk, vei_quantidade, vei_custo_medio, vei_valor_custo, "
          "vei_valor_unitario, vei_desconto_valor, vei_desconto_tipo, vei_valor_total, "
          "vei_detalhes, vei_peso_bruto, vei_peso_liquido, vei_volume_qtde, vei_icmsst_valor, vei_icmsst_fcp_valor, "
          "vei_ipi_valor, vei_ii_valor, vei_produto_tipo, vei_pacote_barra_multiplicador, vei_ultima_alteracao) "
          // The internal code is a number: an empty text in its place made the whole split fail.
          "select 'A', vei_idpk, :q, coalesce(vei_desconto_tipo, ''), vei_desconto_valor, :novo, :parcial, "
          "vei_produto_idpk, coalesce(vei_produto_nome, ''), coalesce(vei_produto_unidade, ''), "
          "vei_produto_codigo_interno, coalesce(vei_produto_sku, ''), coalesce(vei_produto_cod_barra, ''), "
          "vei_produto_pacote_barra_idpk, vei_produto_anp_idpk, vei_regra_fiscal_idpk, :q, vei_custo_medio, "
          "vei_valor_custo, vei_valor_unitario, :desconto, "
          "coalesce(vei_desconto_tipo, ''), :total, coalesce(vei_detalhes, ''), vei_peso_bruto, vei_peso_liquido, "
          "vei_volume_qtde, vei_icmsst_valor, vei_icmsst_fcp_valor, vei_ipi_valor, vei_ii_valor, "
          "coalesce(vei_produto_tipo, ''), vei_pacote_barra_multiplicador, :agora from venda_itens "
          "where vei_idpk = :origem",
          {{"q", db::Value(q)},
           {"novo", Id(novo)},
           {"parcial", Id(parcial)},
           {"desconto", db::Value(descontoNovo)},
           // Both lines' totals to the cent: a "%" line's sub-cent total left the sale's total a fraction of a
           // cent off what its lines show and charge.
           {"total", db::Value(Arredondar2(U * q - M))},
           {"agora", db::Value(agora)},
           {"origem", Id(origem->idpk)}});
      // The add-ons go with the line as they are (the line's unit price already holds their value).
      db::Query& adicionais = sql(
          "select ita_empresa_idpk, ita_produto_adicional_idpk, ita_produto_adicional_item_idpk, ita_valor_unitario, "
          "ita_quantidade, ita_valor_total, ita_observacao from item_adicional where ita_venda_idpk = :pedido and "
          "ita_venda_itens_idpk = :origem and situacao = 'A' order by ita_idpk",
          {{"pedido", Id(pedido)}, {"origem", Id(origem->idpk)}});
      for (adicionais.First(); !adicionais.Eof(); adicionais.Next())
        sql(
            "insert into item_adicional (ita_idpk, ita_empresa_idpk, ita_data_insercao, ita_produto_adicional_idpk, "
            "ita_produto_adicional_item_idpk, ita_venda_idpk, ita_venda_itens_idpk, ita_valor_unitario, "
            "ita_quantidade, ita_valor_total, ita_observacao, situacao, metodo_sincronizacao) values (:id, :empresa, "
            ":agora, :grupo, :item, :venda, :linha, :unit, :qtde, :total, :obs, 'A', 1)",
            {{"id", db::Value(NovoGuid())},
             {"empresa", adicionais.FieldByName("ita_empresa_idpk").GetValue()},
             {"agora", db::Value(agora)},
             {"grupo", adicionais.FieldByName("ita_produto_adicional_idpk").GetValue()},
             {"item", adicionais.FieldByName("ita_produto_adicional_item_idpk").GetValue()},
             {"venda", Id(parcial)},
             {"linha", Id(novo)},
             {"unit", adicionais.FieldByName("ita_valor_unitario").GetValue()},
             {"qtde", adicionais.FieldByName("ita_quantidade").GetValue()},
             {"total", adicionais.FieldByName("ita_valor_total").GetValue()},
             {"obs", adicionais.FieldByName("ita_observacao").GetValue()}});

      // What stays on the order. Every type but a percentage is money here: a line of another type
      // kept its whole discount while the new line took its share, so the discount counted twice.
      const double resto = inteira ? 0 : Q - q;
      const double descontoResto = Porcentagem(T) ? D : D - M;
      // To the cent, as the new line's total above.
      const double totalResto =
          Arredondar2(U * resto - (Porcentagem(T) ? U * resto * D / 100.0 : descontoResto));
      sql(
          "update venda_itens set vei_quantidade = :qtde, vei_desconto_valor = :desconto, vei_valor_total = :total, "
          "situacao = :situacao where vei_idpk = :id",
          {{"qtde", db::Value(resto)},
           {"desconto", db::Value(descontoResto)},
           {"total", db::Value(totalResto)},
           {"situacao", db::Value(inteira ? "C" : "A")},
           {"id", Id(origem->idpk)}});
      if (origem->tipoProduto == QStringLiteral("K")) {
        proximoId = 0;
        venda_.InsereAlteraProdutoCompostoVenda(QString::number(novo), parcial);
        // A kit taken whole leaves its parts cancelled with it: re-spread over the emptied line they
        // stayed active with quantity 0, and the order's NFC-e took them as items of nothing.
        if (inteira)
          sql("update venda_itens set situacao = 'C' where vei_venda_idpk = :pedido and vei_item_pai_idpk = :id",
                        {{"pedido", Id(pedido)}, {"id", Id(origem->idpk)}});
        else
          venda_.InsereAlteraProdutoCompostoVenda(QString::number(origem->idpk), QString::number(pedido));
      }
    }
    // Both sales' totals go with the move; each is stamped and marked for upload, so that a receive
    // of the server's older copy does not bring the moved quantities back to the order.
    venda_.GravarTotalVenda(APedidoIdpk.trimmed());
    const auto totais = venda_.GravarTotalVenda(parcial);
    venda_.ValorTotalVenda = totais.first;
    venda_.ValorTotalProdutos = totais.second;
  }, true);
  venda_.AtualizarTelaVenda = true;
}

QString TDivisaoPedido::DesfazerVendaParcial() {
  const QString parcial = venda_.VendaIdpk;
  const QString pedido = venda_.OrigemIdpk.trimmed();
  if (parcial.isEmpty() || !venda_.VendaParcial || pedido.isEmpty())
    throw EDivisaoPedido("A venda atual não é uma venda parcial.");
  // Undoing deletes the partial sale: with a charge already received its payment record went too.
  if (TVenda::ExisteCobrancaRecebidaVenda(ctx_, parcial))
    throw EDivisaoPedido("A venda parcial possui recebimento antecipado.");
  // The refusals come before the order's stamp: a refused undo changes nothing.
  ctx_.ExecInTransaction([&] {
    auto nfce = ctx_.Escrever("select first 1 nof_idpk from nfce where nof_origem = 1 and nof_origem_id = :id",
                              {{"id", db::Value(parcial)}});
    // A sale with its NFC-e deleted by the undo left the fiscal note without its sale.
    if (!nfce->IsEmpty()) throw EDivisaoPedido("Não é possível cancelar uma venda com NFC-e gerada pelo PDV!");
    // Without the order the taken lines moved to a sale that does not exist and were lost.
    auto existe = ctx_.Escrever("select ven_status from venda where ven_idpk = :id", {{"id", Id(pedido)}});
    if (existe->IsEmpty()) throw EDivisaoPedido("O pedido de origem não foi encontrado.");
  });
  // The order is stamped and marked for upload first, on its own.
  venda_.AtualizaUltimaAlteracaoVenda(pedido);
  ctx_.ExecInTransaction([&] {
    TComandos sql(ctx_);
    auto linhas = ctx_.Escrever(
        "select vei_idpk, origem_idpk, origem_quantidade, origem_desconto_tipo, origem_desconto_valor, "
        "vei_valor_unitario, vei_desconto_tipo, vei_desconto_valor, vei_produto_tipo from venda_itens "
        "where vei_item_pai_idpk is null and vei_venda_idpk = :parcial order by vei_idpk desc",
        {{"parcial", Id(parcial)}});
    struct TTomada {
      qint64 idpk;
      QString origem;
      double qtde, unitario, desconto, origemDesconto;
      QString tipo, origemTipo, tipoProduto;
    };
    std::vector<TTomada> tomadas;
    for (linhas->First(); !linhas->Eof(); linhas->Next()) {
      if (linhas->FieldByName("origem_idpk").IsNull()) continue;  // added in the partial sale: goes with it
      tomadas.push_back({linhas->FieldByName("vei_idpk").AsLargeInt(), Texto(*linhas, "origem_idpk"),
                         linhas->FieldByName("origem_quantidade").AsFloat(),
                         linhas->FieldByName("vei_valor_unitario").AsFloat(),
                         linhas->FieldByName("vei_desconto_valor").AsFloat(),
                         linhas->FieldByName("origem_desconto_valor").AsFloat(), Texto(*linhas, "vei_desconto_tipo"),
                         Texto(*linhas, "origem_desconto_tipo"), Texto(*linhas, "vei_produto_tipo")});
    }
    for (const TTomada& p : tomadas) {
      // The order line takes the quantity back only while it is active; a cancelled one (also one a
      // split emptied by taking it whole) stays as it is and the taken row goes back instead.
      auto q = LerLinha(sql, p.origem, true);
      // Only a top-level line of this order takes it back: an id now naming a kit's part or another sale's line swallowed the item.
      if (q && q->vendaIdpk == Id(pedido).AsInt64() && !q->filha) {
        // The order line is still there: the taken quantity and its discount go back into it.
        const double qn = q->quantidade + p.qtde;
        const double dm = DescontoEmDinheiro(p.tipo, p.desconto, p.unitario, p.qtde);
        const double dob = DescontoEmDinheiro(q->tipoDesconto, q->desconto, q->unitario, q->quantidade);
        const double dn = dob + dm;
        double desconto = 0, total = 0;
        if (Porcentagem(q->tipoDesconto)) {
          const double pn = q->unitario * qn > 0 ? dn / (q->unitario * qn) * 100.0 : 0;
          // The percentage is stored to the cent; the total takes the whole percentage, so the money
          // off is the one the two lines had.
          desconto = Arredondar2(pn);
          total = Arredondar2(q->unitario * qn - q->unitario * qn * pn / 100.0);
        } else {
          desconto = Arredondar2(dn);
          // From the stored discount: with the whole one the stored total disagreed by a cent with the
          // gross minus the stored discount.
          total = Arredondar2(q->unitario * qn - desconto);
        }
        sql(
            "update venda_itens set vei_quantidade = :qtde, vei_desconto_valor = :desconto, vei_valor_total = :total, "
            "situacao = 'A' where vei_idpk = :id",
            {{"qtde", db::Value(qn)}, {"desconto", db::Value(desconto)}, {"total", db::Value(total)}, {"id", Id(q->idpk)}});
        sql("delete from item_adicional where ita_venda_idpk = :parcial and ita_venda_itens_idpk = :id",
                      {{"parcial", Id(parcial)}, {"id", Id(p.idpk)}});
        sql("delete from venda_itens where vei_venda_idpk = :parcial and vei_item_pai_idpk = :id",
                      {{"parcial", Id(parcial)}, {"id", Id(p.idpk)}});
        sql("delete from venda_itens where vei_idpk = :id", {{"id", Id(p.idpk)}});
        if (p.tipoProduto == QStringLiteral("K")) venda_.InsereAlteraProdutoCompostoVenda(QString::number(q->idpk), pedido);
      } else {
        // The order line is gone or cancelled: the taken row itself goes back to the order, with
        // the quantity and the discount it took (the whole line's discount of that time would count
        // the rest of the line's discount twice).
        const double dob = DescontoEmDinheiro(p.tipo, p.desconto, p.unitario, p.qtde);
        sql(
            "update venda_itens set vei_venda_idpk = :pedido, vei_desconto_tipo = :tipo, vei_desconto_valor = :desconto, "
            "vei_quantidade = :qtde, vei_valor_total = :total, situacao = 'A', origem_idpk = null, "
            "origem_quantidade = 0 where vei_idpk = :id",
            {{"pedido", Id(pedido)},
             {"tipo", db::Value(p.tipo.isEmpty() ? p.origemTipo : p.tipo)},
             {"desconto", db::Value(Porcentagem(p.tipo) ? p.desconto : Arredondar2(dob))},
             {"qtde", db::Value(p.qtde)},
             {"total", db::Value(Arredondar2(p.unitario * p.qtde - dob))},
             {"id", Id(p.idpk)}});
        sql(
            "update item_adicional set ita_venda_idpk = :pedido where ita_venda_idpk = :parcial and ita_venda_itens_idpk = :id",
            {{"pedido", Id(pedido)}, {"parcial", Id(parcial)}, {"id", Id(p.idpk)}});
        if (p.tipoProduto == QStringLiteral("K")) {
          sql("delete from venda_itens where vei_item_pai_idpk = :id and vei_venda_idpk = :parcial",
                        {{"id", Id(p.idpk)}, {"parcial", Id(parcial)}});
          venda_.InsereAlteraProdutoCompostoVenda(QString::number(p.idpk), pedido);
        }
      }
    }
    // The order's totals, stamped and marked for upload, and the partial sale with what is left in it.
    venda_.GravarTotalVenda(pedido);
    TVenda::ExcluirVendaLocal(ctx_, Id(parcial).AsInt64(), true);
  });
  return pedido;
}

TAdicionaisVenda::TAdicionaisVenda(ContextoVenda& ctx, const QString& AVendaIdpk) {
  auto q = ctx.Ler(
      "SELECT ita_venda_itens_idpk, pra_nome as nome_grupo_adicional, pai_nome as nome_adicional, ita_quantidade "
      "FROM item_adicional INNER JOIN produto_adicional ON pra_idpk = ita_produto_adicional_idpk INNER JOIN "
      "produto_adicional_item ON pai_idpk = ita_produto_adicional_item_idpk WHERE ita_venda_idpk = :venda AND "
      "item_adicional.situacao = 'A' ORDER BY ita_venda_itens_idpk, pra_nome, pai_nome",
      {{"venda", Id(AVendaIdpk)}});
  qint64 item = 0;
  QString grupo;
  QStringList grupos, nomes;
  const auto fecharGrupo = [&] {
    if (!nomes.isEmpty()) grupos << grupo + QStringLiteral(": ") + nomes.join(QStringLiteral(", "));
    nomes.clear();
  };
  const auto fecharItem = [&] {
    fecharGrupo();
    if (!grupos.isEmpty()) FGrupos.insert(item, grupos.join(QStringLiteral("\r\n")));
    grupos.clear();
  };
  for (q->First(); !q->Eof(); q->Next()) {
    const qint64 i = q->FieldByName("ita_venda_itens_idpk").AsLargeInt();
    const QString g = Texto(*q, "nome_grupo_adicional");
    if (i != item) {
      fecharItem();
      item = i;
      grupo = g;
    } else if (g != grupo) {
      fecharGrupo();
      grupo = g;
    }
    nomes << QString::fromStdString(core::FormatFloat("0.######", q->FieldByName("ita_quantidade").AsFloat())) +
                 QStringLiteral("x ") + Texto(*q, "nome_adicional");
  }
  fecharItem();
}

QString TAdicionaisVenda::TextoItem(const QString& AItemIdpk, const QString& ADetalhes) const {
  const auto it = FGrupos.constFind(AItemIdpk.trimmed().toLongLong());
  if (it == FGrupos.constEnd()) return {};
  QString texto = *it;
  if (!ADetalhes.trimmed().isEmpty()) texto += QStringLiteral("\r\nComentário: ") + ADetalhes;
  while (!texto.isEmpty() && texto.back().isSpace()) texto.chop(1);
  return texto;
}

std::vector<TLinhaDivisao> ListarLinhasDivisao(ContextoVenda& ctx, const QString& APedidoIdpk) {
  db::Query sql(*ctx.Leitura);
  sql.SetSQL("select vei_produto_idpk, vei_idpk, vei_produto_codigo_interno, vei_desconto_valor, vei_desconto_tipo, "
             "vei_produto_nome, vei_produto_unidade, vei_quantidade, vei_valor_unitario, vei_valor_total, vei_detalhes "
             "from venda_itens where vei_item_pai_idpk is null and vei_venda_idpk = :pedido and situacao = 'A' " +
             // An order made here numbers its lines -1, -2, ...: falling ids are the order they came in.
             std::string(APedidoIdpk.trimmed().toLongLong() < 0 ? "order by vei_idpk desc" : "order by vei_idpk"));
  sql.ParamByName("pedido").SetValue(Id(APedidoIdpk));
  sql.Open();
  db::Query* q = &sql;
  const TAdicionaisVenda adicionaisVenda(ctx, APedidoIdpk);
  std::vector<TLinhaDivisao> r;
  for (q->First(); !q->Eof(); q->Next()) {
    TLinhaDivisao l;
    TProdutosVenda& p = l.Produto;
    p.ProdutoIdpk = Texto(*q, "vei_produto_idpk");
    p.VendaProdutoIdpk = Texto(*q, "vei_idpk");
    p.QuantidadeOriginal = q->FieldByName("vei_quantidade").AsFloat();
    p.ValorUnitario = q->FieldByName("vei_valor_unitario").AsFloat();
    p.ValorTotal = q->FieldByName("vei_valor_total").AsFloat();
    l.Nome = Texto(*q, "vei_produto_nome");
    l.Detalhe = Texto(*q, "vei_detalhes");
    l.CodigoInterno = Texto(*q, "vei_produto_codigo_interno");
    l.Unidade = Texto(*q, "vei_produto_unidade");
    l.CasasDecimais = CasasDecimaisUnidade(l.Unidade, p.QuantidadeOriginal);
    l.TipoDesconto = QStringLiteral("$");
    const double d = q->FieldByName("vei_desconto_valor").AsFloat();
    if (d != 0) {
      l.TipoDesconto = Texto(*q, "vei_desconto_tipo");
      const double base = p.ValorUnitario * p.QuantidadeOriginal;
      if (Porcentagem(l.TipoDesconto)) {
        p.ValorDescontoPorcentagem = d;
        p.ValorDesconto = base * d / 100.0;
      } else {
        p.ValorDesconto = d;
        p.ValorDescontoPorcentagem = base > 0 ? Arredondar2(d / base * 100.0) : 0;
      }
      l.Informacoes = QStringLiteral("DESCONTO DE ") +
                      QString::fromStdString(core::FormatFloat("###,###,##0.##", p.ValorDescontoPorcentagem)) +
                      QStringLiteral("% = ") +
                      QString::fromStdString(core::FormatFloat("R$ ###,###,##0.00", p.ValorDesconto));
    }
    const QString adicionais = adicionaisVenda.TextoItem(p.VendaProdutoIdpk, l.Detalhe);
    if (!adicionais.isEmpty()) {
      p.TemAdicional = true;
      l.Informacoes += adicionais;
    }
    r.push_back(l);
  }
  return r;
}

int CasasDecimaisUnidade(const QString& unidade, double quantidadeLinha) {
  static const QStringList fracionadas = {QStringLiteral("KG"), QStringLiteral("G"),  QStringLiteral("GR"),
                                          QStringLiteral("L"),  QStringLiteral("LT"), QStringLiteral("ML"),
                                          QStringLiteral("M"),  QStringLiteral("MT"), QStringLiteral("M2"),
                                          QStringLiteral("M3"), QStringLiteral("CM"), QStringLiteral("TON")};
  if (fracionadas.contains(unidade.trimmed().toUpper())) return 3;
  return std::fabs(quantidadeLinha - std::round(quantidadeLinha)) > kEpsilonQtde ? 3 : 0;
}

double LerQuantidadeDivisao(const QString& texto) {
  const double v = kv::core::ConverterMoedaParaFloat(texto.toStdString());
  return v < 0 || !std::isfinite(v) ? 0.0 : v;
}

}  // namespace kv::sale
