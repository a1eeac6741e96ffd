/*
 * Reads what the add-on screen needs for one product and turns it into plain structures. The
 * product and item loaders each run one query and return nothing when no row is found.
 * ListarGruposAdicionais reads the groups first, then runs one query per group for its add-ons,
 * joined to the rows stored for the item. The remaining functions use no database: they choose the
 * selector for an add-on and format its price and quantity.
 */
#include "sale/venda_adicionais_dados.h"

#include "core/formato_br.h"

namespace kv::sale {

namespace {

// A null column becomes an empty string, which is how Armazenado() later tells that no stored row
// was joined.
QString Txt(db::Query& q, const char* campo) {
  const db::Field& f = q.FieldByName(campo);
  return f.IsNull() ? QString() : QString::fromStdString(f.AsString());
}

// Returns fixed text, so the stored ordering number never enters the statement itself. Each result
// must stay an open ORDER BY list, because the caller appends ", pai_idpk ASC" to settle ties.
const char* OrdemAdicionais(int ordenacao) {
  switch (ordenacao) {
    case 1: return " ORDER BY pai_data_insercao ASC";
    case 2: return " ORDER BY pai_nome ASC";
    case 3: return " ORDER BY pai_valor_unitario ASC";
    default: return " ORDER BY pai_valor_unitario DESC";
  }
}

}  // namespace

std::optional<TProdutoAdicionalTela> CarregarProdutoAdicional(ContextoVenda& ctx, const QString& produtoIdpk) {
  // The left joins keep a product that has no unit or no main photo; those texts then come back
  // empty.
  auto q = ctx.Ler(
      "select prf_foto_path, pro_idpk, pro_descricao, pro_preco_venda, pro_composicao, pro_codigo_interno, pru_sigla "
      "from produto left outer join produto_unidade on pru_idpk = pro_produto_unidade_idpk left outer join "
      "produto_foto on prf_produto_idpk = pro_idpk and prf_foto_principal = 1 where pro_idpk = :id",
      {{"id", IdOuNulo(produtoIdpk)}});
  if (q->IsEmpty()) return std::nullopt;
  TProdutoAdicionalTela p;
  p.Idpk = Txt(*q, "pro_idpk");
  p.Descricao = Txt(*q, "pro_descricao");
  p.CodigoInterno = Txt(*q, "pro_codigo_interno");
  p.Sigla = Txt(*q, "pru_sigla");
  p.Composicao = Txt(*q, "pro_composicao");
  p.FotoPath = Txt(*q, "prf_foto_path");
  const double preco = q->FieldByName("pro_preco_venda").AsFloat();
  p.PrecoVenda = preco > 0 ? preco : 0;
  return p;
}

std::optional<TItemAdicionalTela> CarregarItemAdicional(ContextoVenda& ctx, const QString& vendaIdpk,
                                                        const QString& itemIdpk) {
  // A new item has no id yet, so there is nothing to read and the caller gets no item.
  if (itemIdpk.isEmpty()) return std::nullopt;
  // Both ids must match, so an item id belonging to another sale finds nothing.
  auto q = ctx.Ler(
      "select vei_quantidade, vei_detalhes from venda_itens where (vei_idpk = :item) and (vei_venda_idpk = :venda)",
      {{"item", IdOuNulo(itemIdpk)}, {"venda", IdOuNulo(vendaIdpk)}});
  if (q->IsEmpty()) return std::nullopt;
  TItemAdicionalTela i;
  const double qtde = q->FieldByName("vei_quantidade").AsFloat();
  // Only a negative quantity is replaced by 1; a stored 0 stays 0.
  i.Quantidade = qtde < 0 ? 1 : qtde;
  const QString detalhes = Txt(*q, "vei_detalhes");
  // A comment of blanks alone counts as none, while any other is kept as stored, outer blanks
  // included.
  i.Detalhes = detalhes.trimmed().isEmpty() ? QString() : detalhes;
  return i;
}

std::vector<TGrupoAdicionalTela> ListarGruposAdicionais(ContextoVenda& ctx, const QString& produtoIdpk,
                                                       const QString& itemIdpk) {
  std::vector<TGrupoAdicionalTela> grupos;
  const db::Value produto = IdOuNulo(produtoIdpk);
  // The join gives one row per active add-on, so a group with five of them would appear five times
  // without DISTINCT. It also drops groups that have no active add-on for this product. The id
  // settles groups inserted at the same moment.
  auto g = ctx.Ler(
      "SELECT DISTINCT pra_idpk, pra_nome, pra_detalhes, pra_obrigatorio, pra_tipo_selecao, pra_quantidade_minima, "
      "pra_quantidade_maxima, pra_tipo_preco, pra_data_insercao, pra_ordenacao FROM produto_adicional JOIN "
      "produto_adicional_item ON pai_produto_adicional_idpk = pra_idpk WHERE (pai_status = 1) AND (pra_status = 1) "
      "AND (pai_produto_idpk = :produto) ORDER BY pra_data_insercao ASC, pra_idpk ASC",
      {{"produto", produto}});
  for (g->First(); !g->Eof(); g->Next()) {
    TGrupoAdicionalTela grupo;
    grupo.Info.PraIdpk = Txt(*g, "pra_idpk");
    grupo.ObrigatorioTexto = Txt(*g, "pra_obrigatorio");
    // A stored "s" makes the group mandatory as well, while ObrigatorioTexto keeps the original
    // case.
    grupo.Info.PraObrigatorio = grupo.ObrigatorioTexto.compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0;
    grupo.Info.PraQuantidadeMinima = g->FieldByName("pra_quantidade_minima").AsInteger();
    grupo.Info.PraQuantidadeMaxima = g->FieldByName("pra_quantidade_maxima").AsInteger();
    grupo.Info.PraTipoSelecao = g->FieldByName("pra_tipo_selecao").AsInteger();
    grupo.Info.PraTipoPreco = g->FieldByName("pra_tipo_preco").AsInteger();
    grupo.Info.PraNome = Txt(*g, "pra_nome");
    grupo.Detalhes = Txt(*g, "pra_detalhes");

    // The item and situacao conditions sit in the join, not in the WHERE: moved there, they would
    // drop every add-on that has no stored row, and the screen would offer only those already
    // chosen.
    const std::string sql =
        std::string(
            "SELECT pai_idpk, pai_nome, pai_valor_unitario, pai_imagem, pai_aceita_multiplos, pai_detalhes, ita_idpk, "
            "ita_quantidade, ita_valor_unitario FROM produto_adicional_item ") +
        (itemIdpk.isEmpty()
             ? "LEFT JOIN item_adicional ON ita_produto_adicional_item_idpk = pai_idpk AND (ita_venda_itens_idpk is "
               "null) AND (situacao = 'A') "
             : "LEFT JOIN item_adicional ON ita_produto_adicional_item_idpk = pai_idpk AND (ita_venda_itens_idpk = "
               ":item) AND (situacao = 'A') ") +
        "WHERE (pai_status = 1) AND (pai_produto_idpk = :produto) and (pai_produto_adicional_idpk = :grupo)" +
        OrdemAdicionais(g->FieldByName("pra_ordenacao").AsInteger()) + ", pai_idpk ASC";
    // The :item parameter exists only in the statement built for a given item, so the two
    // parameter lists must follow the same test as the SQL above.
    auto a = itemIdpk.isEmpty()
                 ? ctx.Ler(sql.c_str(), {{"produto", produto}, {"grupo", db::Value(grupo.Info.PraIdpk)}})
                 : ctx.Ler(sql.c_str(), {{"item", IdOuNulo(itemIdpk)},
                                         {"produto", produto},
                                         {"grupo", db::Value(grupo.Info.PraIdpk)}});
    for (a->First(); !a->Eof(); a->Next()) {
      TAdicionalTela ad;
      ad.PaiIdpk = Txt(*a, "pai_idpk");
      ad.GrupoIdpk = grupo.Info.PraIdpk;
      ad.Nome = Txt(*a, "pai_nome");
      ad.Detalhes = Txt(*a, "pai_detalhes");
      ad.Imagem = Txt(*a, "pai_imagem");
      ad.ValorCatalogo = a->FieldByName("pai_valor_unitario").AsFloat();
      // Only an exact "N" turns multiples off; an empty or null column leaves them on.
      ad.AceitaMultiplos = Txt(*a, "pai_aceita_multiplos") != QStringLiteral("N");
      ad.ItaIdpk = Txt(*a, "ita_idpk");
      // Without a joined row the ita_ columns are null, so the stored quantity and price keep
      // their zero defaults and ValorExibido falls back to the catalogue price.
      if (ad.Armazenado()) {
        ad.ItaQuantidade = a->FieldByName("ita_quantidade").AsFloat();
        ad.ItaValorUnitario = a->FieldByName("ita_valor_unitario").AsFloat();
      }
      grupo.Adicionais.push_back(std::move(ad));
    }
    grupos.push_back(std::move(grupo));
  }
  return grupos;
}

// Type 1 gives a quantity stepper when the add-on accepts multiples and a check mark otherwise.
// Type 2 allows a single choice and ignores aceitaMultiplos; other values give no selector.
TSeletorAdicional SeletorDe(int tipoSelecao, bool aceitaMultiplos) {
  if (tipoSelecao == 1) return aceitaMultiplos ? TSeletorAdicional::Quantidade : TSeletorAdicional::Multipla;
  if (tipoSelecao == 2) return TSeletorAdicional::Unica;
  return TSeletorAdicional::Nenhum;
}

QString TextoPrecoAdicional(double valor) {
  if (valor <= 0) return QStringLiteral("Grátis");
  return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", valor));
}

QString TextoQuantidade(double valor) {
  return QString::fromStdString(core::FloatToStrBR(valor));
}

}  // namespace kv::sale
