#include "backoffice/produtos.h"

#include "core/formatacao.h"
#include "core/db/update_db.h"
#include "core/resource_sql.h"

namespace kv::backoffice {

namespace {


// The company and the search (the zero-price rule apart).
TCondicaoSql CondicaoBusca(sale::ContextoVenda& ctx, const TConsultaProdutos& c) {
  TCondicaoSql r;
  const QString texto = c.Busca.trimmed().left(100);
  if (texto.isEmpty()) return r;
  const QString termo = QString::fromStdString(core::RemoverAcentos(texto.toStdString())).toLower();
  const std::string descricao = "lower(" + core::AplicarCollateSemAcento("pro.pro_descricao") + ")";
  bool soDigitos = true;
  for (const QChar ch : texto)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) soDigitos = false;
  if (soDigitos) {
    // A package barcode of an active product.
    auto q = ctx.Ler(
        "select first 1 pcb_produto_idpk from produto_pacote_barra join produto on pro_idpk = pcb_produto_idpk where "
        "pro_empresa_idpk = :empresa and pro_inativo = 1 and pcb_cod_barra = cast(:codigo as varchar(420))",
        {{"empresa", db::Value(InteiroOuZero(c.EmpresaIdpk))}, {"codigo", db::Value(texto)}});
    if (!q->IsEmpty()) {
      r.E("exists (select 1 from produto_pacote_barra pcb where pcb.pcb_produto_idpk = pro.pro_idpk and pcb.pcb_cod_barra = "
          "cast(:busca_codigo as varchar(420)))",
          {{"busca_codigo", db::Value(texto)}});
      return r;
    }
    // An exact internal code (when it fits the column), barcode or SKU.
    TCondicaoSql exato;
    std::string sql =
        "pro.pro_cod_barra = cast(:busca_codigo as varchar(420)) or pro.pro_sku = cast(:busca_codigo as varchar(420))";
    exato.parametros.emplace_back("busca_codigo", db::Value(texto));
    if (const auto n = NumeroBusca(texto, 9223372036854775807LL)) {
      sql = "pro.pro_codigo_interno = :busca_interno or " + sql;
      exato.parametros.emplace_back("busca_interno", db::Value(*n));
    }
    exato.sql = "(" + sql + ")";
    db::Query p(*ctx.Leitura);
    p.SetSQL("select first 1 pro.pro_idpk from produto pro where pro.pro_empresa_idpk = :empresa and " + exato.sql);
    p.ParamByName("empresa").SetValue(db::Value(InteiroOuZero(c.EmpresaIdpk)));
    VincularCondicao(p, exato);
    p.Open();
    if (!p.IsEmpty()) return r.Juntar(exato);
    r.E("(" + descricao + " like cast(:busca_termo as varchar(420)) escape '\\' or lower(pro.pro_sku) like "
        "cast(:busca_termo as varchar(420)) escape '\\')",
        {{"busca_termo", db::Value(PadraoLike(texto))}});
    return r;
  }
  TCondicaoSql palavras;
  if (c.PalavrasChave) {
    int n = 0;
    for (const QString& w : termo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const std::string p = "busca_palavra" + std::to_string(n++);
      palavras.E(descricao + " like cast(:" + p + " as varchar(420)) escape '\\'", {{p, db::Value(PadraoLike(w))}});
    }
  } else {
    palavras.E(descricao + " like cast(:busca_termo as varchar(420)) escape '\\'", {{"busca_termo", db::Value(PadraoLike(termo))}});
  }
  r.E("((" + palavras.sql + ") or lower(pro.pro_sku) like cast(:busca_sku as varchar(420)) escape '\\')", palavras.parametros);
  r.parametros.emplace_back("busca_sku", db::Value(PadraoLike(termo)));
  return r;
}

}  // namespace

TFiltroProdutoValores TFiltroProdutoValores::DeJson(const JsonValores& j) {
  TFiltroProdutoValores f;
  f.Ordenacao = LerIndice(j, "cbbOrdenacao", 5);
  f.Status = LerIndice(j, "cbbStatus", 2, 1);
  f.Favoritos = LerIndice(j, "cbbFavoritos", 2);
  f.TipoTrib = LerIndice(j, "cbbTipoTrib", 4);
  f.Tipo = LerIndice(j, "cbbTipo", 4);
  f.CategoriaIdpk = LerTexto(j, "cbbCategoria", "prc_idpk").trimmed();
  f.CategoriaNome = LerTexto(j, "cbbCategoria", "prc_caminho");
  f.CategoriaSequencia = LerTexto(j, "cbbCategoria", "prc_sequencia");
  return f;
}

JsonValores TFiltroProdutoValores::ParaJson() const {
  JsonValores j = {{"cbbStatus", Status}, {"cbbFavoritos", Favoritos}, {"cbbTipoTrib", TipoTrib}, {"cbbTipo", Tipo}};
  if (!CategoriaIdpk.isEmpty())
    j["cbbCategoria"] = {{"prc_idpk", InteiroOuZero(CategoriaIdpk)},
                         {"prc_caminho", CategoriaNome.toStdString()},
                         {"prc_sequencia", CategoriaSequencia.toStdString()}};
  j["cbbOrdenacao"] = Ordenacao;
  return j;
}

TCondicaoSql CondicaoFiltroProduto(const TFiltroProdutoValores& f, bool comTipo) {
  TCondicaoSql r;
  if (f.Status == 1) r.E("pro.pro_inativo = 1");
  if (f.Status == 2) r.E("pro.pro_inativo = 2");
  if (f.Favoritos == 1) r.E("pro.pro_favorito = 1");
  if (f.Favoritos == 2) r.E("pro.pro_favorito = 0");
  if (!f.CategoriaIdpk.isEmpty()) {
    // The category and every category under it (its sequence starts with the category's).
    r.E("pro.pro_produto_categoria_idpk in (select c2.prc_idpk from produto_categoria c1 join produto_categoria c2 on "
        "c2.prc_empresa_idpk = c1.prc_empresa_idpk and c2.prc_sequencia starting with c1.prc_sequencia where c1.prc_idpk = "
        ":filtro_categoria)",
        {{"filtro_categoria", db::Value(InteiroOuZero(f.CategoriaIdpk))}});
  }
  static const char* trib[] = {nullptr, "00", "04", "05", "09"};
  if (f.TipoTrib >= 1 && f.TipoTrib <= 4)
    r.E("pro.pro_produto_tipo_codigo = :filtro_trib", {{"filtro_trib", db::Value(trib[f.TipoTrib])}});
  static const char* tipos[] = {nullptr, "S", "K", "F", "A"};
  if (comTipo && f.Tipo >= 1 && f.Tipo <= 4) r.E("pro.pro_tipo = :filtro_tipo", {{"filtro_tipo", db::Value(tipos[f.Tipo])}});
  return r;
}

std::string OrdemProdutos(const TFiltroProdutoValores& f) {
  switch (f.Ordenacao) {
    case 1: return "pro.pro_codigo_interno, pro.pro_idpk";
    case 2: return "pro.pro_cod_barra, pro.pro_idpk";
    case 3: return "pro.pro_controlar_estoque desc, pre.pre_estoque_atual desc, pro.pro_idpk";
    case 4: return "pro.pro_preco_venda desc, pro.pro_idpk";
    case 5: return "pro.pro_preco_venda, pro.pro_idpk";
    default: return "pro.pro_descricao, pro.pro_idpk";
  }
}

std::vector<TDadosProdutos> BuscarProdutos(sale::ContextoVenda& ctx, const TConsultaProdutos& c) {
  TCondicaoSql w;
  w.E("pro.pro_empresa_idpk = :empresa", {{"empresa", db::Value(InteiroOuZero(c.EmpresaIdpk))}});
  if (!c.ExibirPrecoZero) w.E("pro.pro_preco_venda > 0");
  w.Juntar(CondicaoBusca(ctx, c));
  w.Juntar(CondicaoFiltroProduto(c.Filtro, true));
  const std::string colunas =
      "pro.pro_idpk, pro.pro_descricao, pro.pro_cod_barra, pro.pro_sku, pro.pro_codigo_interno, pro.pro_preco_venda, "
      "pro.pro_tipo, pro.pro_favorito, ";
  const std::string foto =
      "(select first 1 prf.prf_foto_path from produto_foto prf where prf.prf_produto_idpk = pro.pro_idpk and "
      "prf.prf_foto_principal = 1 order by prf.prf_idpk) as prf_foto_path, ";
  const std::string juncoes =
      "left outer join produto_estoque pre on pre.pre_produto_idpk = pro.pro_idpk "
      "left outer join produto_unidade pru on pru.pru_idpk = pro.pro_produto_unidade_idpk ";
  const std::string ordem = OrdemProdutos(c.Filtro);
  db::Query q(*ctx.Leitura);
  if (c.Filtro.Ordenacao == 3) {
    // The stock order needs the stock row of every product before it can page.
    q.SetSQL(SqlPagina(c.Pular, c.Quantidade) + colunas + "pru.pru_sigla, " + foto + "pre.pre_estoque_atual from produto pro " +
             juncoes + "where " + w.sql + " order by " + ordem);
  } else {
    // Every other order is the product's own: the page is cut from the products first (walking the
    // order's index, so a large catalogue reads about the rows shown), then joined to its stock and unit.
    q.SetSQL("select " + colunas + "pru.pru_sigla, " + foto + "pre.pre_estoque_atual from (" + SqlPagina(c.Pular, c.Quantidade) +
             colunas + "pro.pro_produto_unidade_idpk from produto pro where " + w.sql + " order by " + ordem + ") pro " + juncoes +
             "order by " + ordem);
  }
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  VincularCondicao(q, w);
  q.Open();
  // The columns by position, looked up once for the page rather than by name for every row.
  const auto coluna = [&](const char* nome) -> const db::Field& { return q.FieldByName(nome); };
  const db::Field &idpk = coluna("pro_idpk"), &descricao = coluna("pro_descricao"), &barra = coluna("pro_cod_barra"),
                  &sku = coluna("pro_sku"), &interno = coluna("pro_codigo_interno"), &preco = coluna("pro_preco_venda"),
                  &tipo = coluna("pro_tipo"), &favorito = coluna("pro_favorito"), &sigla = coluna("pru_sigla"),
                  &fotoPrincipal = coluna("prf_foto_path"), &estoque = coluna("pre_estoque_atual");
  std::vector<TDadosProdutos> r;
  r.reserve(static_cast<size_t>(q.RecordCount()));
  for (q.First(); !q.Eof(); q.Next()) {
    TDadosProdutos& d = r.emplace_back();
    d.ProdutoIdpk = idpk.AsQString().trimmed();
    d.Nome = descricao.AsQString();
    d.CodigoBarras = barra.AsQString();
    d.Sku = sku.AsQString();
    d.CodigoInterno = interno.AsQString();
    d.PrecoVenda = preco.AsFloat();
    d.TipoProduto = tipo.AsQString();
    d.Favorito = !favorito.IsNull() && favorito.AsInteger() == 1;
    d.Unidade = sigla.AsQString();
    d.Foto = fotoPrincipal.AsQString();
    d.EstoqueAtual = estoque.IsNull() ? 0 : estoque.AsFloat();
  }
  return r;
}

std::array<int, 5> ContarTiposProdutos(sale::ContextoVenda& ctx, const TConsultaProdutos& c) {
  db::Query q(*ctx.Leitura);
  const TFiltroProdutoValores& f = c.Filtro;
  if (f.Favoritos == 0 && f.CategoriaIdpk.isEmpty() && f.TipoTrib == 0) {
    // Only the state narrows the counts: the kept counts answer without reading the catalogue.
    TCondicaoSql w;
    w.E("pct_empresa_idpk = :empresa", {{"empresa", db::Value(InteiroOuZero(c.EmpresaIdpk))}});
    if (f.Status == 1 || f.Status == 2) w.E("pct_inativo = :inativo", {{"inativo", db::Value(f.Status)}});
    q.SetSQL("select pct_tipo as pro_tipo, sum(pct_qtde) as qtde_registros from produto_contagem where " + w.sql +
             " group by pct_tipo");
    VincularCondicao(q, w);
  } else {
    TCondicaoSql w;
    w.E("pro.pro_empresa_idpk = :empresa", {{"empresa", db::Value(InteiroOuZero(c.EmpresaIdpk))}});
    w.E("pro.pro_produto_pai_idpk is null");
    w.Juntar(CondicaoFiltroProduto(f, false));
    q.SetSQL("select pro.pro_tipo, count(*) as qtde_registros from produto pro where " + w.sql + " group by pro.pro_tipo");
    VincularCondicao(q, w);
  }
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  std::array<int, 5> r{0, 0, 0, 0, 0};
  for (q.First(); !q.Eof(); q.Next()) {
    const std::string tipo = q.FieldByName("pro_tipo").AsString();
    const int n = q.FieldByName("qtde_registros").AsInteger();
    if (tipo == "S") r[0] += n;
    if (tipo == "K") r[1] += n;
    if (tipo == "F") r[2] += n;
    if (tipo == "A") r[3] += n;
    r[4] += n;
  }
  return r;
}

}  // namespace kv::backoffice
