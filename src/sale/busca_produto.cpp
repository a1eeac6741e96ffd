#include "sale/busca_produto.h"

#include <string>

#include "core/db/query.h"
#include "core/db/texto_busca.h"
#include "core/db/update_db.h"
#include "core/formatacao.h"

namespace kv::sale {

namespace {

bool SoDigitos(const QString& t) {
  if (t.isEmpty()) return false;
  for (const QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

db::Value Empresa(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  return ok ? db::Value(static_cast<long long>(v)) : db::Value();
}

void Ler(db::Query& q, ResultadoBuscaProduto& r, const ConfigBuscaProduto& config) {
  if (config.Planos) config.Planos->push_back(db::StatementPlan(*q.GetConnection(), q.SQL()));
  for (q.First(); !q.Eof(); q.Next()) {
    ProdutoEncontrado p;
    p.ProdutoIdpk = QString::fromStdString(q.FieldByName("pro_idpk").AsString());
    p.UsaBalanca = q.FieldByName("pro_usa_balanca").AsInteger() == 1;
    p.Nome = QString::fromStdString(q.FieldByName("nome_produto").AsString()).trimmed();
    p.Multiplicador = q.FieldByName("pcb_multiplicador").IsNull() ? 1 : q.FieldByName("pcb_multiplicador").AsFloat();
    if (!q.FieldByName("pcb_idpk").IsNull()) p.PacoteIdpk = QString::fromStdString(q.FieldByName("pcb_idpk").AsString());
    r.Linhas.push_back(p);
  }
}

}  // namespace

ResultadoBuscaProduto BuscarProdutosCatalogo(db::Connection& leitura, const QString& termoLido,
                                             const ConfigBuscaProduto& config) {
  ResultadoBuscaProduto r;
  // A pasted text longer than what it is looked for in would make the engine refuse the statement (and
  // the counter report a failed read): digits are compared whole, one past the widest code (the package
  // barcode); a text is cut to the widest name (a package's: the product's, a blank and its own).
  constexpr int kLarguraCodigo = 150, kLarguraNome = 150 + 1 + 50;
  const QString termo = SoDigitos(termoLido) ? db::TextoIgual(termoLido, kLarguraCodigo) : db::TextoBusca(termoLido, kLarguraNome);
  const std::string codigoSql = db::ParametroBusca("codigo", kLarguraCodigo);
  const std::string precoZero = config.ExibirPrecoZero ? "" : " and pro.pro_preco_venda > 0";
  const bool pacotes = config.PacoteBarra.trimmed() != QLatin1String("2");

  if (SoDigitos(termo)) {
    // The internal code is compared only when the code can be one.
    bool interno = termo.size() < 19;
    long long codigo = 0;
    if (interno) codigo = termo.toLongLong(&interno);
    const std::string porInterno = interno ? " or pro.pro_codigo_interno = :interno" : "";
    const std::string selProduto =
        "select pro.pro_idpk, pro.pro_usa_balanca, trim(pro.pro_descricao) as nome_produto, "
        "cast(1 as double precision) as pcb_multiplicador, cast(null as bigint) as pcb_idpk from produto pro ";
    const std::string selPacote =
        "select pro.pro_idpk, pro.pro_usa_balanca, "
        "trim(pro.pro_descricao || ' ' || coalesce(pcb.pcb_descricao, '')) as nome_produto, "
        "cast(pcb.pcb_multiplicador as double precision), cast(pcb.pcb_idpk as bigint) ";
    // "+ 0": the company matches nearly every row, so its index must never join the code indexes
    // (the engine would walk all of it), whatever the statistics say.
    const std::string ativo = " and pro.pro_empresa_idpk + 0 = :empresa and pro.pro_inativo = 1";
    // Package rows: by their own barcode, and (each package once) by their product's internal code
    // or, in the second query, SKU. Kept as separate branches so that each one uses its index.
    const auto pacotesPor = [&](bool comSku) {
      std::string outros = interno ? "pro.pro_codigo_interno = :interno" : "";
      if (comSku) outros += std::string(outros.empty() ? "" : " or ") + "pro.pro_sku = " + codigoSql;
      std::string r = " union all " + selPacote +
                      "from produto_pacote_barra pcb join produto pro on pro.pro_idpk = pcb.pcb_produto_idpk "
                      "where pcb.pcb_cod_barra = " + codigoSql + ativo + precoZero;
      if (!outros.empty())
        r += " union all " + selPacote +
             // The outer join fixes the order: products found by their indexed codes first, then
             // their packages by product; never a walk over every package.
             "from produto pro left join produto_pacote_barra pcb on pcb.pcb_produto_idpk = pro.pro_idpk where (" +
             outros + ") and pcb.pcb_idpk is not null and pcb.pcb_cod_barra is distinct from " + codigoSql + ativo +
             precoZero;
      return r;
    };

    // Own barcode or internal code first (found even without price), with the package barcodes.
    if (pacotes) {
      db::Query q(leitura);
      q.SetSQL(selProduto + "where (pro.pro_cod_barra = " + codigoSql + porInterno + ")" + ativo + pacotesPor(false));
      q.ParamByName("empresa").SetValue(Empresa(config.EmpresaIdpk));
      q.ParamByName("codigo").SetValue(db::Value(termo));
      if (interno) q.ParamByName("interno").SetValue(db::Value(codigo));
      q.Open();
      Ler(q, r, config);
      if (!r.Linhas.empty()) {
        if (config.PacoteBarra.trimmed() == QLatin1String("1"))
          for (const auto& l : r.Linhas)
            if (!l.PacoteIdpk.isEmpty()) {
              r.PacoteEncontrado = true;
              break;
            }
        return r;
      }
    }

    // Then also by SKU.
    std::string sql = selProduto + "where (pro.pro_cod_barra = " + codigoSql + " or pro.pro_sku = " + codigoSql + porInterno + ")" +
                      ativo + precoZero;
    if (pacotes) sql += pacotesPor(true);
    db::Query q(leitura);
    q.SetSQL(sql);
    q.ParamByName("empresa").SetValue(Empresa(config.EmpresaIdpk));
    q.ParamByName("codigo").SetValue(db::Value(termo));
    if (interno) q.ParamByName("interno").SetValue(db::Value(codigo));
    q.Open();
    Ler(q, r, config);
    return r;
  }

  // Words of the description (all of them, in any order, or the whole text), or a part of the SKU
  // (the SKU as stored, against the lower-case text).
  const QString t = QString::fromStdString(kv::core::RemoverAcentos(termo.toStdString())).toLower();
  QStringList palavras;
  if (config.PalavrasChave)
    palavras = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  else
    palavras << t;
  const auto descricao = [&](const std::string& coluna) {
    std::string s;
    for (int i = 0; i < palavras.size(); ++i)
      s += " and lower((" + coluna + ") collate unicode_ci_ai) like " + db::ParametroBusca("p" + std::to_string(i), kLarguraNome);
    return s;
  };
  std::string sql =
      "select pro.pro_idpk, pro.pro_usa_balanca, pro.pro_descricao as nome_produto, "
      "cast(1 as double precision) as pcb_multiplicador, cast(null as bigint) as pcb_idpk from produto pro "
      "where ((1 = 1" +
      descricao("pro.pro_descricao") +
      ") or pro.pro_sku like " + db::ParametroBusca("sku", kLarguraNome) + ") and pro.pro_empresa_idpk = :empresa and pro.pro_inativo = 1" + precoZero;
  if (config.PacoteBarra.trimmed() == QLatin1String("0"))
    sql +=
        " union all select pro.pro_idpk, pro.pro_usa_balanca, "
        "trim(pro.pro_descricao || ' ' || coalesce(pcb.pcb_descricao, '')) as nome_produto, "
        "cast(pcb.pcb_multiplicador as double precision), cast(pcb.pcb_idpk as bigint) from produto pro "
        "inner join produto_pacote_barra pcb on pcb.pcb_produto_idpk = pro.pro_idpk where ((1 = 1" +
        descricao("pro.pro_descricao || ' ' || coalesce(pcb.pcb_descricao, '')") +
        ") or pro.pro_sku like " + db::ParametroBusca("sku", kLarguraNome) + ") and pro.pro_empresa_idpk = :empresa and pro.pro_inativo = 1" + precoZero;
  db::Query q(leitura);
  q.SetSQL(sql);
  q.ParamByName("empresa").SetValue(Empresa(config.EmpresaIdpk));
  q.ParamByName("sku").SetValue(db::Value(QStringLiteral("%") + t + QStringLiteral("%")));
  for (int i = 0; i < palavras.size(); ++i)
    q.ParamByName("p" + std::to_string(i)).SetValue(db::Value(QStringLiteral("%") + palavras[i] + QStringLiteral("%")));
  q.Open();
  Ler(q, r, config);
  return r;
}

}  // namespace kv::sale
