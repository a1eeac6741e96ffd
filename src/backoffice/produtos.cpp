#include "backoffice/produtos.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "core/dataset_json.h"
#include "core/formatacao.h"
#include "core/db/consulta_mantida.h"
#include "core/db/update_db.h"
#include "core/resource_sql.h"

namespace kv::backoffice {

namespace {

// The LIKE pattern of a text as typed (case and accents kept), wrapped in "%"; "%" and "_" are
// wildcards, "\" is escaped (the statement says escape '\').
QString PadraoLikeComoDigitado(const QString& texto) {
  QString p = texto.trimmed();
  p.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  return QStringLiteral("%") + p + QStringLiteral("%");
}

// The company and the search (the zero-price rule apart).
TCondicaoSql CondicaoBusca(sale::ContextoVenda& ctx, const TConsultaProdutos& c) {
  TCondicaoSql r;
  // Cut to the widest column searched (the name and the package barcode); the codes are compared whole,
  // one character past that width, so that digits longer than any code equal none of them.
  constexpr int kLargura = 150;
  const QString texto = db::TextoBusca(c.Busca.trimmed(), kLargura);
  const QString codigo = db::TextoIgual(c.Busca.trimmed(), kLargura);
  const std::string parametro = db::ParametroBusca("busca_codigo", kLargura);
  if (texto.isEmpty()) return r;
  const QString termo = QString::fromStdString(core::RemoverAcentos(texto.toStdString())).toLower();
  const std::string descricao = "lower(" + core::AplicarCollateSemAcento("pro.pro_descricao") + ")";
  // Digits only as typed: a blank around them (" 123 ") makes a text search.
  bool soDigitos = true;
  for (const QChar ch : db::TextoBusca(c.Busca, kLargura))
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) soDigitos = false;
  if (soDigitos) {
    // A package barcode of an active product.
    const std::string pacote =
        "select first 1 pcb_produto_idpk from produto_pacote_barra join produto on pro_idpk = pcb_produto_idpk where "
        "pro_empresa_idpk = :empresa and pro_inativo = 1 and pcb_cod_barra = " + db::ParametroBusca("codigo", kLargura);
    auto q = ctx.Ler(pacote.c_str(),
        {{"empresa", db::Value(InteiroOuZero(c.EmpresaIdpk))}, {"codigo", db::Value(codigo)}});
    if (!q->IsEmpty()) {
      r.E("exists (select 1 from produto_pacote_barra pcb where pcb.pcb_produto_idpk = pro.pro_idpk and pcb.pcb_cod_barra = " +
              parametro + ")",
          {{"busca_codigo", db::Value(codigo)}});
      return r;
    }
    // An exact internal code (when it fits the column), barcode or SKU (the price check: a SKU that
    // contains the digits).
    TCondicaoSql exato;
    std::string sql = "pro.pro_cod_barra = " + parametro + " or ";
    // The price check compares the SKU as typed (an accented or upper-case SKU typed exactly is found).
    sql += c.ConsultaPreco ? "pro.pro_sku like " + db::ParametroBusca("busca_sku_contem", kLargura) + " escape '\\'"
                           : "pro.pro_sku = " + parametro;
    exato.parametros.emplace_back("busca_codigo", db::Value(codigo));
    if (c.ConsultaPreco) exato.parametros.emplace_back("busca_sku_contem", db::Value(PadraoLikeComoDigitado(texto)));
    if (const auto n = NumeroBusca(texto, 9223372036854775807LL)) {
      sql = "pro.pro_codigo_interno = :busca_interno or " + sql;
      exato.parametros.emplace_back("busca_interno", db::Value(*n));
    }
    exato.sql = "(" + sql + ")";
    // The probe asks what the list itself would keep of the base (company, zero price, and for the
    // price check only active products): a match the list then drops would end the search empty
    // instead of going on to the descriptions.
    std::string base = "pro.pro_empresa_idpk = :empresa";
    if (!c.ExibirPrecoZero) base += " and pro.pro_preco_venda > 0";
    if (c.ConsultaPreco) base += " and pro.pro_inativo = 1";
    db::Query p(*ctx.Leitura);
    p.SetSQL("select first 1 pro.pro_idpk from produto pro where " + base + " and " + exato.sql);
    p.ParamByName("empresa").SetValue(db::Value(InteiroOuZero(c.EmpresaIdpk)));
    VincularCondicao(p, exato);
    p.Open();
    if (!p.IsEmpty()) return r.Juntar(exato);
    // The SKU in lower case against the lower-case term: compared as stored, an upper-case SKU never
    // matched. The price check compares it as typed.
    if (c.ConsultaPreco) {
      r.E("(" + descricao + " like " + db::ParametroBusca("busca_termo", kLargura) + " escape '\\' or pro.pro_sku like " +
          db::ParametroBusca("busca_sku", kLargura) + " escape '\\')",
          {{"busca_termo", db::Value(PadraoLike(texto))}, {"busca_sku", db::Value(PadraoLikeComoDigitado(texto))}});
      return r;
    }
    r.E("(" + descricao + " like " + db::ParametroBusca("busca_termo", kLargura) + " escape '\\' or lower(pro.pro_sku) like " +
        db::ParametroBusca("busca_termo", kLargura) + " escape '\\')",
        {{"busca_termo", db::Value(PadraoLike(texto))}});
    return r;
  }
  TCondicaoSql palavras;
  if (c.PalavrasChave) {
    int n = 0;
    for (const QString& w : termo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const std::string p = "busca_palavra" + std::to_string(n++);
      palavras.E(descricao + " like " + db::ParametroBusca(p, kLargura) + " escape '\\'", {{p, db::Value(PadraoLike(w))}});
    }
  } else {
    // The price check looks for the description with the code as typed or read, blanks and all.
    palavras.E(descricao + " like " + db::ParametroBusca("busca_termo", kLargura) + " escape '\\'",
               {{"busca_termo", db::Value(PadraoLike(c.ConsultaPreco ? db::TextoBusca(c.Busca, kLargura) : termo))}});
  }
  // The SKU in lower case against the lower-case term: compared as stored, an upper-case SKU never
  // matched. The price check compares it as typed.
  if (c.ConsultaPreco) {
    r.E("((" + palavras.sql + ") or pro.pro_sku like " + db::ParametroBusca("busca_sku", kLargura) + " escape '\\')",
        palavras.parametros);
    r.parametros.emplace_back("busca_sku", db::Value(PadraoLikeComoDigitado(texto)));
    return r;
  }
  r.E("((" + palavras.sql + ") or lower(pro.pro_sku) like " + db::ParametroBusca("busca_sku", kLargura) + " escape '\\')",
      palavras.parametros);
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

namespace {

// A statement and the conditions it binds.
struct TSqlProdutos {
  std::string sql;
  TCondicaoSql cond;
};

// The page: the shown columns in a fixed order (LerProduto reads them by position from `base`).
TSqlProdutos SqlPaginaProdutos(sale::ContextoVenda& ctx, const TConsultaProdutos& c) {
  TSqlProdutos r;
  TCondicaoSql& w = r.cond;
  w.E("pro.pro_empresa_idpk = :empresa", {{"empresa", db::Value(InteiroOuZero(c.EmpresaIdpk))}});
  if (!c.ExibirPrecoZero) w.E("pro.pro_preco_venda > 0");
  w.Juntar(CondicaoBusca(ctx, c));
  w.Juntar(CondicaoFiltroProduto(c.Filtro, true));
  const std::string colunas =
      "pro.pro_idpk, pro.pro_descricao, pro.pro_cod_barra, pro.pro_sku, pro.pro_codigo_interno, pro.pro_preco_venda, "
      "pro.pro_tipo, pro.pro_favorito, ";
  const std::string juncoes =
      "left outer join produto_estoque pre on pre.pre_produto_idpk = pro.pro_idpk "
      "left outer join produto_unidade pru on pru.pru_idpk = pro.pro_produto_unidade_idpk ";
  const std::string ordem = OrdemProdutos(c.Filtro);
  if (c.Filtro.Ordenacao == 3) {
    // The stock order needs the stock row of every product before it can page; the photo is looked
    // up for the rows the page keeps (its first principal one by id; a join could repeat a product
    // and cut the page short).
    r.sql = SqlPagina(c.Pular, c.Quantidade) + colunas +
            "pru.pru_sigla, (select first 1 prf.prf_foto_path from produto_foto prf where prf.prf_produto_idpk = "
            "pro.pro_idpk and prf.prf_foto_principal = 1 order by prf.prf_idpk + 0) as prf_foto_path, "
            "pre.pre_estoque_atual, cast(null as integer) as prf_idpk from produto pro " +
            juncoes + "where " + w.sql + " order by " + ordem;
  } else {
    // Every other order is the product's own: the page is cut from the products first (walking the
    // order's index, so a large catalogue reads about the rows shown), then joined to its stock, unit
    // and principal photos. The joins keep the page's order (each product's rows follow it in turn);
    // a product with more than one principal photo comes once per photo and is read once, with the
    // first photo by id (LerPagina).
    r.sql = "select " + colunas + "pru.pru_sigla, prf.prf_foto_path, pre.pre_estoque_atual, prf.prf_idpk from (" +
            SqlPagina(c.Pular, c.Quantidade) + colunas + "pro.pro_produto_unidade_idpk from produto pro where " + w.sql +
            " order by " + ordem + ") pro " + juncoes +
            "left outer join produto_foto prf on prf.prf_produto_idpk = pro.pro_idpk and prf.prf_foto_principal = 1";
  }
  return r;
}
constexpr int kColunasProduto = 12;

// The counts per type: rows of (pro_tipo, qtde_registros). They count under the filter in force from
// the start, the saved one included: kept at the panel's start values until the next apply, the counts
// beside a list narrowed by the saved filter counted products that list excludes.
TSqlProdutos SqlContagemTipos(const TConsultaProdutos& c) {
  TSqlProdutos r;
  TCondicaoSql& w = r.cond;
  const TFiltroProdutoValores& f = c.Filtro;
  if (f.Favoritos == 0 && f.CategoriaIdpk.isEmpty() && f.TipoTrib == 0) {
    // Only the state narrows the counts: the kept counts answer without reading the catalogue.
    w.E("pct_empresa_idpk = :empresa", {{"empresa", db::Value(InteiroOuZero(c.EmpresaIdpk))}});
    if (f.Status == 1 || f.Status == 2) w.E("pct_inativo = :inativo", {{"inativo", db::Value(f.Status)}});
    r.sql = "select pct_tipo as pro_tipo, sum(pct_qtde) as qtde_registros from produto_contagem where " + w.sql +
            " group by pct_tipo";
  } else {
    w.E("pro.pro_empresa_idpk = :empresa", {{"empresa", db::Value(InteiroOuZero(c.EmpresaIdpk))}});
    w.E("pro.pro_produto_pai_idpk is null");
    w.Juntar(CondicaoFiltroProduto(f, false));
    r.sql = "select pro.pro_tipo, count(*) as qtde_registros from produto pro where " + w.sql + " group by pro.pro_tipo";
  }
  return r;
}

// The page's columns of the current row, from column `base` on.
TDadosProdutos LerProduto(db::Query& q, int base) {
  TDadosProdutos d;
  d.ProdutoIdpk = q.Fields(base).AsQString().trimmed();
  d.Nome = q.Fields(base + 1).AsQString();
  d.CodigoBarras = q.Fields(base + 2).AsQString();
  d.Sku = q.Fields(base + 3).AsQString();
  d.CodigoInterno = q.Fields(base + 4).AsQString();
  d.PrecoVenda = q.Fields(base + 5).AsFloat();
  d.TipoProduto = q.Fields(base + 6).AsQString();
  const db::Field& favorito = q.Fields(base + 7);
  d.Favorito = !favorito.IsNull() && favorito.AsInteger() == 1;
  d.Unidade = q.Fields(base + 8).AsQString();
  d.Foto = q.Fields(base + 9).AsQString();
  const db::Field& estoque = q.Fields(base + 10);
  d.EstoqueAtual = estoque.IsNull() ? 0 : estoque.AsFloat();
  return d;
}

// Reads the page's rows into `r` in turn: a product's further rows (one for each further principal
// photo) only keep the photo of the smallest id.
class TLeitorPagina {
 public:
  explicit TLeitorPagina(int base) : base_(base) {}
  void Ler(db::Query& q, std::vector<TDadosProdutos>& r) {
    const long long produto = q.Fields(base_).AsLargeInt();
    const db::Field& foto = q.Fields(base_ + 11);
    const long long fotoId = foto.IsNull() ? std::numeric_limits<long long>::max() : foto.AsLargeInt();
    if (!r.empty() && produto == produto_) {
      if (fotoId < foto_) {
        foto_ = fotoId;
        r.back().Foto = q.Fields(base_ + 9).AsQString();
      }
      return;
    }
    r.push_back(LerProduto(q, base_));
    produto_ = produto;
    foto_ = fotoId;
  }

 private:
  int base_;
  long long produto_ = 0, foto_ = 0;
};

void SomarTipo(std::array<int, 5>& r, const std::string& tipo, int n) {
  if (tipo == "S") r[0] += n;
  if (tipo == "K") r[1] += n;
  if (tipo == "F") r[2] += n;
  if (tipo == "A") r[3] += n;
  r[4] += n;
}

// The opening's statement on `conexao`, kept prepared between openings on this thread (the usual
// opening's text is the same every time). A connection closed since, or another one, gets its own.
db::Query& ConsultaAbertura(db::Connection& conexao, const std::string& sql) {
  thread_local db::TConsultaMantida m;
  return m.Em(conexao, sql);
}

}  // namespace

std::vector<TDadosProdutos> BuscarProdutos(sale::ContextoVenda& ctx, const TConsultaProdutos& c) {
  const TSqlProdutos s = SqlPaginaProdutos(ctx, c);
  db::Query q(*ctx.Leitura);
  q.SetSQL(s.sql);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  VincularCondicao(q, s.cond);
  q.Open();
  std::vector<TDadosProdutos> r;
  r.reserve(static_cast<size_t>(q.RecordCount()));
  TLeitorPagina leitor(0);
  for (q.First(); !q.Eof(); q.Next()) leitor.Ler(q, r);
  return r;
}

std::array<int, 5> ContarTiposProdutos(sale::ContextoVenda& ctx, const TConsultaProdutos& c) {
  const TSqlProdutos s = SqlContagemTipos(c);
  db::Query q(*ctx.Leitura);
  q.SetSQL(s.sql);
  VincularCondicao(q, s.cond);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  std::array<int, 5> r{0, 0, 0, 0, 0};
  for (q.First(); !q.Eof(); q.Next()) SomarTipo(r, q.Fields(0).AsString(), q.Fields(1).AsInteger());
  return r;
}

TAberturaProdutos AbrirProdutos(sale::ContextoVenda& ctx, const TConsultaProdutos& c) {
  const TSqlProdutos pagina = SqlPaginaProdutos(ctx, c);
  const TSqlProdutos contagem = SqlContagemTipos(c);
  // One statement, one trip to the engine: the counts as one row (the four types and the whole),
  // joined to the page's rows in the list's order (none when the page is empty).
  const std::string sql =
      "select t.*, p.* from (select sum(iif(c.pro_tipo = 'S', c.qtde_registros, 0)) as qtde_s, "
      "sum(iif(c.pro_tipo = 'K', c.qtde_registros, 0)) as qtde_k, sum(iif(c.pro_tipo = 'F', c.qtde_registros, 0)) as qtde_f, "
      "sum(iif(c.pro_tipo = 'A', c.qtde_registros, 0)) as qtde_a, sum(c.qtde_registros) as qtde_total from (" +
      contagem.sql + ") c) t\r\nleft join (" + pagina.sql + ") p on 1 = 1";
  db::Query& q = ConsultaAbertura(*ctx.Leitura, sql);
  VincularCondicao(q, contagem.cond);
  VincularCondicao(q, pagina.cond);
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  q.Open();
  TAberturaProdutos r;
  r.Linhas.reserve(static_cast<size_t>(std::max(0, c.Quantidade)));
  constexpr int kContagens = 5;
  TLeitorPagina leitor(kContagens);
  for (q.First(); !q.Eof(); q.Next()) {
    if (q.RecNo() == 1)
      for (int i = 0; i < kContagens; ++i) r.Tipos[i] = q.Fields(i).IsNull() ? 0 : q.Fields(i).AsInteger();
    if (!q.Fields(kContagens).IsNull()) leitor.Ler(q, r.Linhas);
  }
  return r;
}

std::vector<TCategoriaProduto> CategoriasProdutos(sale::ContextoVenda& ctx, const QString& empresa) {
  auto q = ctx.Ler("select * from produto_categoria where (prc_empresa_idpk = :empresa) order by prc_sequencia, prc_idpk",
                   {{"empresa", sale::IdOuNulo(empresa)}});
  std::vector<TCategoriaProduto> r;
  for (q->First(); !q->Eof(); q->Next())
    r.push_back({sale::Texto(*q, "prc_idpk").trimmed(), sale::Texto(*q, "prc_caminho"), sale::Texto(*q, "prc_sequencia"),
                 core::ConverterRegistroEmJson(q.get()).dump()});
  return r;
}

}  // namespace kv::backoffice
