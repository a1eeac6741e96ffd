#include "sale/seletor_produtos.h"

#include "core/db/query.h"
#include "core/db/texto_busca.h"
#include "core/formatacao.h"
#include "sale/consulta_cadastro.h"
#include "sale/contexto_venda.h"

namespace kv::sale {

double PrecoSeletor(const TPrecoSeletor& p) {
  double preco = 0;
  if (p.TemPacote) {
    const double base = p.PrecoVenda * p.Multiplicador;
    switch (p.PacoteTipo) {
      case 1: preco = base; break;
      case 2: preco = base + base * p.PacoteValor / 100; break;
      case 3: preco = base - base * p.PacoteValor / 100; break;
      case 4: preco = p.PacoteValor; break;
      default: break;
    }
  }
  if (preco == 0) preco = p.PrecoVenda;
  if (!p.TemTabela) return preco;
  if (p.TemExcecao) {
    switch (p.ExcecaoTipo) {
      case 1: return p.ExcecaoPreco;
      case 3: return preco + preco * p.ExcecaoPreco / 100;
      case 4: return preco - preco * p.ExcecaoPreco / 100;
      case 5: return preco + p.ExcecaoPreco;
      case 6: return preco - p.ExcecaoPreco;
      default: return preco;
    }
  }
  return p.TabelaVariacao == 1 ? preco + preco * p.TabelaPercentual / 100 : preco - preco * p.TabelaPercentual / 100;
}

namespace {

QString Minusculas(const QString& t) { return QString::fromStdString(core::RemoverAcentos(t.toStdString())).toLower(); }

// The picker's columns for a product's own row and for its package rows (a package without a barcode of
// its own shows the product's), priced for the price table
// bound as :tabela (when `tabela`), without their conditions.
const char* kColunasSeletor =
    "pro.pro_idpk, pro.pro_codigo_interno, pro.pro_sku, pro.pro_tipo, pro.pro_favorito, pro.pro_usa_balanca, "
    "pro.pro_preco_venda, pro.pro_preco_minimo, ";
// One main photo per row: joined instead, a product with two photos marked main would be listed twice.
const char* kFotoSeletor =
    "(select first 1 prf.prf_foto_path from produto_foto prf where prf.prf_produto_idpk = pro.pro_idpk and "
    "prf.prf_foto_principal = 1) as foto ";

// Built by appending to one string: the same text as a chain of "+" from literals, which GCC 12
// wrongly reports as copying past a 32-byte object (its inliner, in the moved temporaries).
std::string SelectLinhaProduto(bool tabela) {
  std::string s = "select ";
  s += kColunasSeletor;
  s += "pro.pro_descricao as nome_produto, pro.pro_cod_barra as cod_barra, cast(null as integer) as pcb_idpk, "
       "cast(null as integer) as pcb_tipo_preco, cast(0 as double precision) as pcb_valor, "
       "cast(1 as double precision) as pcb_multiplicador, tpe.tpe_tipo_preco, tpe.tpe_preco, tap.tap_tipo_variacao, "
       "tap.tap_percentual, tap.tap_idpk, pru.pru_sigla, pre.pre_estoque_disponivel, ";
  s += kFotoSeletor;
  s += "from produto pro left join produto_unidade pru on pru.pru_idpk = pro.pro_produto_unidade_idpk "
       "left join produto_estoque pre on pre.pre_produto_idpk = pro.pro_idpk";
  s += tabela ? " left join tabela_preco_excecao tpe on tpe.tpe_produto_idpk = pro.pro_idpk and "
                "tpe.tpe_produto_pacote_barra_idpk is null and tpe.tpe_tabela_preco_idpk = :tabela "
                "left join tabela_preco tap on tap.tap_idpk = :tabela"
              : " left join tabela_preco_excecao tpe on 1=0 left join tabela_preco tap on 1=0";
  return s;
}

std::string SelectLinhaPacote(bool tabela) {
  std::string s = "select ";
  s += kColunasSeletor;
  s += "trim(pro.pro_descricao || ' ' || coalesce(pcb.pcb_descricao, '')) as nome_produto, "
       "coalesce(nullif(trim(pcb.pcb_cod_barra), ''), pro.pro_cod_barra) as cod_barra, pcb.pcb_idpk, "
       "pcb.pcb_tipo_preco, pcb.pcb_valor, pcb.pcb_multiplicador, "
       "tpe.tpe_tipo_preco, tpe.tpe_preco, tap.tap_tipo_variacao, tap.tap_percentual, tap.tap_idpk, pru.pru_sigla, "
       "pre.pre_estoque_disponivel, ";
  s += kFotoSeletor;
  s += "from produto pro inner join produto_pacote_barra pcb on pcb.pcb_produto_idpk = pro.pro_idpk "
       "left join produto_unidade pru on pru.pru_idpk = pcb.pcb_produto_unidade_idpk "
       "left join produto_estoque pre on pre.pre_produto_idpk = pro.pro_idpk";
  s += tabela ? " left join tabela_preco_excecao tpe on tpe.tpe_produto_pacote_barra_idpk = pcb.pcb_idpk and "
                "tpe.tpe_produto_idpk = pro.pro_idpk and tpe.tpe_tabela_preco_idpk = :tabela "
                "left join tabela_preco tap on tap.tap_idpk = :tabela"
              : " left join tabela_preco_excecao tpe on 1=0 left join tabela_preco tap on 1=0";
  return s;
}

// One row of the picker from a statement that selects the picker's columns.
TLinhaSeletorProduto LinhaSeletor(db::Query& q, bool tabela) {
  TLinhaSeletorProduto r;
  r.ProdutoIdpk = Texto(q, "pro_idpk").trimmed();
  r.PacoteIdpk = Texto(q, "pcb_idpk").trimmed();
  r.Nome = Texto(q, "nome_produto");
  r.Unidade = Texto(q, "pru_sigla");
  r.CodigoInterno = Texto(q, "pro_codigo_interno");
  r.Sku = Texto(q, "pro_sku");
  r.CodigoBarra = Texto(q, "cod_barra");
  r.Foto = Texto(q, "foto");
  r.Tipo = Texto(q, "pro_tipo").trimmed();
  r.Favorito = q.FieldByName("pro_favorito").AsInteger() == 1;
  r.UsaBalanca = q.FieldByName("pro_usa_balanca").AsInteger() == 1 && r.PacoteIdpk.isEmpty();
  TPrecoSeletor p;
  p.PrecoVenda = q.FieldByName("pro_preco_venda").AsFloat();
  p.TemPacote = !q.FieldByName("pcb_tipo_preco").IsNull();
  p.PacoteTipo = q.FieldByName("pcb_tipo_preco").AsInteger();
  p.PacoteValor = q.FieldByName("pcb_valor").AsFloat();
  p.Multiplicador = q.FieldByName("pcb_multiplicador").AsFloat();
  p.TemTabela = tabela;
  p.TemExcecao = !q.FieldByName("tpe_tipo_preco").IsNull();
  p.ExcecaoTipo = q.FieldByName("tpe_tipo_preco").AsInteger();
  p.ExcecaoPreco = q.FieldByName("tpe_preco").AsFloat();
  p.TabelaVariacao = q.FieldByName("tap_tipo_variacao").AsInteger();
  p.TabelaPercentual = q.FieldByName("tap_percentual").AsFloat();
  r.Preco = PrecoSeletor(p);
  r.Multiplicador = r.PacoteIdpk.isEmpty() ? 1 : p.Multiplicador;
  const double minimo = q.FieldByName("pro_preco_minimo").AsFloat();
  r.PrecoMinimo = minimo > 0 ? minimo : 0;
  const double estoque = q.FieldByName("pre_estoque_disponivel").AsFloat();
  r.Estoque = p.Multiplicador > 0 && !r.PacoteIdpk.isEmpty() ? estoque / p.Multiplicador : estoque;
  return r;
}

}  // namespace

std::vector<TLinhaSeletorProduto> BuscarProdutosSeletor(db::Connection& leitura, const TConfigSeletorProduto& config,
                                                        const QString& textoInformado, int inicio, int quantidade) {
  // Trimmed: a code scanned or typed with a stray blank would otherwise match neither its barcode nor
  // its SKU. Cut to the widest name searched (a package's: the product's, a blank and its own): a longer
  // text, pasted by mistake, would make a statement the engine refuses instead of a list.
  constexpr int kLargura = 150 + 1 + 50;
  const QString texto = db::TextoBusca(textoInformado.trimmed(), kLargura);
  const QString s = texto;
  const QString digitos = QString::fromStdString(core::ExtrairDigitos(s.toStdString()));
  const bool codigo = !s.isEmpty() && !s.contains(QLatin1Char('-')) && s == digitos;
  const bool tabela = !config.TabelaPrecoIdpk.trimmed().isEmpty();
  const QString l = Minusculas(texto);
  std::vector<std::pair<std::string, db::Value>> params;
  params.emplace_back("empresa", IdOuNulo(config.EmpresaIdpk));
  if (tabela) params.emplace_back("tabela", IdOuNulo(config.TabelaPrecoIdpk));
  // The operator's own % and _ are wildcards, as in every LIKE of the list.
  auto contem = [](const QString& t) { return db::Value("%" + t.toStdString() + "%"); };
  params.emplace_back("sku", contem(l));

  // The filter of one branch; `descricao` is the searched name.
  // `semAcento`: the name is compared ignoring accents (the package rows' plain name match is not).
  auto filtro = [&](const std::string& barra, const std::string& descricao, bool semAcento) {
    std::string f;
    if (codigo) {
      f = " and (" + barra + " = " + db::ParametroBusca("barra", kLargura) + " or pro.pro_sku like " + db::ParametroBusca("sku", kLargura);
      // A number wider than the internal-code column can only be a barcode.
      if (digitos.size() <= 18) f += " or pro.pro_codigo_interno = :interno";
      f += ")";
    } else if (config.PalavrasChave) {
      f = " and (1=1";
      int i = 0;
      for ([[maybe_unused]] const QString& w : l.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        f += " and lower(" + descricao + " collate unicode_ci_ai) like " + db::ParametroBusca("p" + std::to_string(i++), kLargura);
      f += " or pro.pro_sku like " + db::ParametroBusca("sku", kLargura) + ")";
    } else {
      f = " and (lower(" + (semAcento ? descricao + " collate unicode_ci_ai" : descricao) + ") like " +
          db::ParametroBusca("nome", kLargura) + " or pro.pro_sku like " + db::ParametroBusca("sku", kLargura) + ")";
    }
    return f;
  };
  if (codigo) {
    // Compared whole: digits past the widest barcode (the package's, 150) equal none (their first ones
    // must not match one).
    params.emplace_back("barra", db::Value(db::TextoIgual(textoInformado.trimmed(), 150)));
    if (digitos.size() <= 18) params.emplace_back("interno", db::Value(digitos.toLongLong()));
  } else if (config.PalavrasChave) {
    int i = 0;
    for (const QString& w : l.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      params.emplace_back("p" + std::to_string(i++), contem(w));
  } else {
    params.emplace_back("nome", contem(l));
  }
  const std::string z = config.ExibirPrecoZero ? "" : " and pro.pro_preco_venda > 0";
  std::string sql = SelectLinhaProduto(tabela) + " where pro.pro_empresa_idpk = :empresa and pro.pro_inativo = 1" + z +
                    filtro("pro.pro_cod_barra", "pro.pro_descricao", true);
  if (config.PacoteBarra == QLatin1String("0"))
    sql += " union all " + SelectLinhaPacote(tabela) + " where pro.pro_empresa_idpk = :empresa and pro.pro_inativo = 1" + z +
           filtro("pcb.pcb_cod_barra", "pro.pro_descricao || ' ' || coalesce(pcb.pcb_descricao, '')", false);
  const std::string pagina = "select first " + std::to_string(quantidade) + " skip " + std::to_string(inicio) +
                             " * from (" + sql + ") order by nome_produto, pro_idpk, pcb_idpk nulls first";
  db::Query q(leitura);
  q.SetSQL(pagina);
  for (const auto& [n, v] : params) q.ParamByName(n).SetValue(v);
  q.Run();
  std::vector<TLinhaSeletorProduto> out;
  for (q.First(); !q.Eof(); q.Next()) out.push_back(LinhaSeletor(q, tabela));
  return out;
}

std::vector<TLinhaSeletorProduto> ListarPacotesBarra(db::Connection& leitura, const QString& produtoIdpk,
                                                     const QString& tabelaPrecoIdpk) {
  const bool tabela = !tabelaPrecoIdpk.trimmed().isEmpty();
  db::Query q(leitura);
  q.SetSQL("select * from (" + SelectLinhaProduto(tabela) + " where pro.pro_idpk = :produto union all " +
           SelectLinhaPacote(tabela) + " where pro.pro_idpk = :produto) order by pcb_idpk nulls first");
  q.ParamByName("produto").SetValue(IdOuNulo(produtoIdpk));
  if (tabela) q.ParamByName("tabela").SetValue(IdOuNulo(tabelaPrecoIdpk));
  q.Run();
  std::vector<TLinhaSeletorProduto> out;
  for (q.First(); !q.Eof(); q.Next()) out.push_back(LinhaSeletor(q, tabela));
  return out;
}

}  // namespace kv::sale
