/*
 * Turns what was scanned or typed at the price check into a lookup code, searches products with it
 * and loads the one to show. The code is normalized first, the search then yields only ids, and
 * each id is read again from the database for its name, price, stock and main photo. Blank input
 * and unusable ids end in an empty result, not an error.
 */
#include "backoffice/consulta_preco.h"

#include "backoffice/produtos.h"
#include "core/validacao.h"

namespace kv::backoffice {

QString CodigoConsultaPreco(const QString& codigo, int tamanhoBalanca) {
  // As typed or read: a code with blanks around it (" 123 ") is searched as a text.
  QString c = codigo;
  // Scale-label rules only for a code of digits: "2 litros" is a name.
  if (c.isEmpty() || !core::ContemSomenteDigitos(c.toStdString())) return c;
  // Runs before the scale rule, since this prefix also starts with "2": "2999900012342" becomes
  // "0001234", whose seven digits are too short for that rule and keep their zeros.
  if (c.size() == 13 && c.startsWith(QLatin1String("29999"))) c = c.mid(5, 7);
  if (c.startsWith(QLatin1Char('2')) && c.size() > 8) {
    const int n = tamanhoBalanca > 0 ? tamanhoBalanca : 5;
    // With five digits, "2001230015990" gives "00123", then "123" once the zeros are stripped.
    c = c.mid(1, n);
    while (c.size() > 1 && c.startsWith(QLatin1Char('0'))) c.remove(0, 1);
    // The loop keeps the last digit, so "00000" arrives here as "0".
    if (c.isEmpty() || c == QLatin1String("0")) c = QStringLiteral("1");
  }
  return c;
}

std::vector<QString> BuscarProdutoConsulta(sale::ContextoVenda& ctx, const QString& empresa, const QString& codigo,
                                           bool palavrasChave, int limite) {
  std::vector<QString> r;
  if (codigo.trimmed().isEmpty()) return r;
  TConsultaProdutos c;
  c.EmpresaIdpk = empresa;
  c.Busca = codigo;
  c.PalavrasChave = palavrasChave;
  c.ExibirPrecoZero = true;
  c.ConsultaPreco = true;
  c.Filtro.Status = 1;  // active only
  c.Quantidade = limite;
  for (const TDadosProdutos& d : BuscarProdutos(ctx, c)) r.push_back(d.ProdutoIdpk);
  return r;
}

sale::TConfigSeletorProduto ConfigSeletorConsultaPreco(const sale::ContextoVenda& ctx, bool exibirProdutosPrecoZero) {
  sale::TConfigSeletorProduto config;
  config.EmpresaIdpk = ctx.Sessao.EmpresaAbertaIdpk;
  config.TabelaPrecoIdpk = ctx.Sessao.TabelaPrecoIdpk;
  // Only an exact "S" turns this on; an unset property leaves it off.
  config.PalavrasChave = ctx.GetValueByProperty(QStringLiteral("utilizar_busca_produtos_palavras_chave")) == QLatin1String("S");
  config.PacoteBarra = ctx.GetValueByProperty(QStringLiteral("sincronizar_produto_pacote_barra")).trimmed();
  if (config.PacoteBarra.isEmpty()) config.PacoteBarra = QStringLiteral("0");
  config.ExibirPrecoZero = exibirProdutosPrecoZero;
  return config;
}

TProdutoConsulta ProdutoConsulta(sale::ContextoVenda& ctx, const QString& produtoIdpk) {
  TProdutoConsulta p;
  bool ok = false;
  const long long id = produtoIdpk.trimmed().toLongLong(&ok);
  // Empty, non-numeric or overflowing ids return with Encontrado false, before any query.
  if (!ok) return p;
  // Subqueries keep one row per product, even without stock or photo.
  auto q = ctx.Ler(
      "select pro_idpk, pro_descricao, pro_preco_venda, (select first 1 pre_estoque_atual from produto_estoque where "
      "pre_produto_idpk = pro_idpk) as pre_estoque_atual, (select first 1 prf_foto_path from produto_foto where "
      "prf_produto_idpk = pro_idpk and prf_foto_principal = 1 order by prf_idpk) as prf_foto_path from produto where pro_idpk = :id",
      {{"id", db::Value(id)}});
  if (q->IsEmpty()) return p;
  p.Encontrado = true;
  p.Idpk = QString::number(id);
  p.Nome = QString::fromStdString(q->FieldByName("pro_descricao").AsString()).toUpper();
  p.Preco = q->FieldByName("pro_preco_venda").AsFloat();
  p.Estoque = q->FieldByName("pre_estoque_atual").IsNull() ? 0 : q->FieldByName("pre_estoque_atual").AsFloat();
  p.Foto = QString::fromStdString(q->FieldByName("prf_foto_path").AsString());
  return p;
}

}  // namespace kv::backoffice
