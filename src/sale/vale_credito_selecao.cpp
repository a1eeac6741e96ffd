/*
 * Lists the vouchers a sale may use, opens one to work out its balance, and limits the amount
 * taken from it. Listar grows its statement clause by clause and keeps the bound values in step.
 * Abrir reads the database again for the chosen voucher, and its balance is what ValorProposto and
 * ValidarValor expect along with the amount still due; those two hold no state and run no SQL.
 */
#include "sale/vale_credito_selecao.h"

#include <algorithm>
#include <stdexcept>

#include "core/formatacao.h"
#include "core/db/texto_busca.h"
#include "sale/arredondamento.h"

namespace kv::sale {

std::vector<TValeCredito> TValeCreditoSelecao::Listar(int pular, int pagina, const QString& busca) {
  // The clamps keep the page at one row or more and the skip at zero or more, whatever the caller
  // passes.
  std::string sql = "select first " + std::to_string(std::max(1, pagina)) + " skip " + std::to_string(std::max(0, pular)) +
                    " vac.*, pes_nome_razaosocial from vale_credito vac left outer join cliente on cli_idpk = "
                    "vac_cliente_idpk left outer join pessoa on pes_idpk = cli_pessoa_idpk where (vac_empresa_idpk = "
                    ":empresa) and (vac_excluido = 'N') and (vac_status = 1)";
  // Each clause added below pushes its own parameter in the same branch, because the loop before
  // Open binds exactly what is in this list.
  std::vector<ParametroSql> params{{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}};
  if (SomenteDoUsuario) {
    sql += " and ((vac_usuario_idpk = :usuario) or (vac_usuario_idpk is null))";
    params.push_back({"usuario", IdOuNulo(ctx_.Sessao.UsuarioIdpk)});
  }
  const bool comCliente = !venda_.ClienteIdpk.trimmed().isEmpty();
  if (comCliente) {
    sql += " and ((vac_cliente_idpk = :cliente) or (vac_cliente_idpk is null))";
    params.push_back({"cliente", IdOuNulo(venda_.ClienteIdpk)});
  }
  // Cut to the widest column searched (the note); the code is compared whole, one past its width. A
  // longer text would make the engine refuse the statement.
  constexpr int kLargura = 2000, kLarguraCodigo = 14;
  const QString texto = db::TextoBusca(busca.trimmed(), kLargura);
  if (!texto.isEmpty()) {
    // A text that cleans to 11 characters (CPF) or 14 (CNPJ) is also searched as a document, in
    // both branches below. A number typed with punctuation is not all digits, so it takes the text
    // branch and still matches through clausulaDoc.
    const std::string doc = kv::core::LimparCpfCnpj(texto.toStdString());
    const bool comDoc = doc.size() == 11 || doc.size() == 14;
    // Typed by itself: the prefix with its wildcard is one past a CNPJ's width.
    const std::string clausulaDoc = comDoc ? "or (pes_cnpj_cpf like " + db::ParametroBusca("documento", kLarguraCodigo) + ") " : "";
    if (comDoc) params.push_back({"documento", db::Value(doc + "%")});
    bool digitos = true;
    for (QChar c : texto)
      if (!c.isDigit()) digitos = false;
    // Digits alone are compared with the whole voucher code, so "12" does not find code "123";
    // names and notes are not searched in this case.
    if (digitos) {
      sql += " and ((vac_codigo = " + db::ParametroBusca("codigo", kLarguraCodigo) + ") " + clausulaDoc + ")";
      params.push_back({"codigo", db::Value(db::TextoIgual(texto, kLarguraCodigo))});
    } else {
      // Accents and case are dropped from the text here and from the columns by the collation and
      // lower(), so both sides compare alike. The three conditions share one named parameter,
      // bound once.
      const std::string p = "%" + QString::fromStdString(kv::core::RemoverAcentos(texto.toStdString())).toLower().toStdString() + "%";
      const std::string t = db::ParametroBusca("texto", kLargura);
      sql += " and ((lower(pes_nome_fantasia collate unicode_ci_ai) like " + t + ") " + clausulaDoc +
             "or (lower(pes_nome_razaosocial collate unicode_ci_ai) like " + t + ") "
             "or (lower(vac_observacao collate unicode_ci_ai) like " + t + "))";
      params.push_back({"texto", db::Value(p)});
    }
  }
  // The filter leaves only this customer's vouchers and those with no customer, so nulls last is
  // what puts the customer's own first; within each group the newest lead.
  sql += comCliente ? " order by vac_cliente_idpk desc nulls last, vac_data_insercao desc" : " order by vac_data_insercao desc";
  db::Query q(*ctx_.Leitura);
  q.SetSQL(sql);
  for (const auto& [nome, valor] : params) q.ParamByName(nome).SetValue(valor);
  q.Open();
  std::vector<TValeCredito> r;
  for (q.First(); !q.Eof(); q.Next()) {
    TValeCredito v;
    v.Idpk = Texto(q, "vac_idpk");
    v.Codigo = Texto(q, "vac_codigo");
    v.Cliente = Texto(q, "pes_nome_razaosocial");
    if (v.Cliente.isEmpty()) v.Cliente = QStringLiteral("Cliente não informado");
    v.Descricao = Texto(q, "vac_observacao");
    v.Valor = q.FieldByName("vac_valor").AsFloat();
    v.Utilizado = q.FieldByName("vac_valor_utilizado").AsFloat();
    v.Criacao = q.FieldByName("vac_data_insercao").AsDateTime();
    v.Pendente = q.FieldByName("sincronizacao").AsInteger() == 1;
    r.push_back(v);
  }
  return r;
}

// Finds the voucher by id alone, without the status, company or user filters of Listar.
std::optional<TValeSelecionado> TValeCreditoSelecao::Abrir(const QString& valeIdpk) {
  // Sums what active payment lines not yet sent take from this voucher, since the used amount
  // stored on the voucher does not include them.
  auto usado = ctx_.Ler(
      "select sum(vfp_forma_pagamento_valor) as total_utilizado_vale from venda_forma_pagamento left outer join venda "
      "on ven_idpk = vfp_venda_idpk where (sincronizacao = 1) and (situacao = 'A') and (vfp_vale_credito_idpk = :vale)",
      {{"vale", db::Value(valeIdpk.trimmed())}});
  const double local = usado->FieldByName("total_utilizado_vale").AsFloat();
  auto q = ctx_.Ler(
      "select vac_observacao, vac_valor, vac_valor_utilizado, pes_nome_razaosocial from vale_credito left outer join "
      "cliente on cli_idpk = vac_cliente_idpk left outer join pessoa on pes_idpk = cli_pessoa_idpk where vac_idpk = :vale",
      {{"vale", db::Value(valeIdpk.trimmed())}});
  if (q->IsEmpty()) return std::nullopt;
  TValeSelecionado v;
  v.Idpk = valeIdpk.trimmed();
  v.Cliente = Texto(*q, "pes_nome_razaosocial");
  if (v.Cliente.isEmpty()) v.Cliente = QStringLiteral("Cliente não informado");
  v.Descricao = Texto(*q, "vac_observacao");
  v.Valor = Arredondar2(q->FieldByName("vac_valor").AsFloat());
  // A voucher of 100.00 with 30.00 used and 20.00 in unsent payments leaves 50.00. The result can
  // fall below zero when the uses add up to more than the value.
  v.Disponivel = Arredondar2(v.Valor - q->FieldByName("vac_valor_utilizado").AsFloat() - local);
  return v;
}

// With 50.00 available and 80.00 due it proposes 50.00; a negative balance or nothing due proposes
// 0, which ValidarValor then refuses.
double TValeCreditoSelecao::ValorProposto(double disponivel, double falta) {
  return Arredondar2(std::max(0.0, std::min(disponivel, falta)));
}

QString TValeCreditoSelecao::ValidarValor(double valor, double disponivel, double falta) {
  // Rounded before any test, so 0.004 becomes 0.00 and is refused as zero.
  const double v = Arredondar2(valor);
  // A zero amount would add a payment line of nothing tied to the voucher, as if it had been used on this
  // sale; the payment screen refuses a zero amount for every other form too.
  if (v <= 0) return QStringLiteral("Informe um valor maior que zero para utilizar o vale-crédito!");
  // The balance is tested before the amount due, so a value above both gets the balance message.
  // MesmoCentavo accepts amounts equal to the cent despite floating-point noise.
  if (v > Arredondar2(disponivel) && !MesmoCentavo(v, disponivel))
    return QStringLiteral("Não é possível informar o valor maior que o valor disponível do vale!");
  if (v > Arredondar2(falta) && !MesmoCentavo(v, falta))
    return QStringLiteral("Não é possível informar o valor maior que o faltante a receber!");
  return {};
}

}  // namespace kv::sale
