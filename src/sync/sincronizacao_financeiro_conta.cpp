/*
 * Splits each downloaded account record over four tables. A single `BaixarPaginas` callback makes
 * one pass over the records per table, and the banks found during the third pass are written in
 * the fourth.
 */
#include "sync/sincronizacao_financeiro_conta.h"

#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/gravador_lote.h"

namespace kv::sync {

namespace {

// With bank number "123", the answer is "S" only if "banco" has a member "123" that is an object;
// if it is missing or null, the answer is "N". Type "P" is settled before "banco" is looked at.
std::string HabilitadaEmissao(const Json& conta) {
  if (core::PegarJsonTexto(conta, "fco_tipo") == "P") return "S";
  const std::string numero = core::PegarJsonTexto(conta, "banco.fcb_financeiro_banco_numero");
  if (numero.empty() || !conta.contains("banco") || !conta["banco"].is_object()) return "N";
  const Json& banco = conta["banco"];
  return banco.contains(numero) && banco[numero].is_object() ? "S" : "N";
}

}  // namespace

bool TFinanceiroConta::Get() {
  long long empresa = 0;
  core::TryStrToInt64(EmpresaIdpk(), empresa);
  TPaginas p;
  p.registraRequisicao = false;
  p.tagGravacao = "GetFinanceiroConta";
  p.url = [&](long long, const std::string&) { return UrlApi("FinanceiroConta/FinanceiroConta") + PecaEmpresa() + PecaMarca(); };
  return BaixarPaginas(p, [&](const Json&, const Json& registros) {
    auto& c = *ConexaoSinc();
    TGravadorLote contas(c, TransacaoSinc(), "financeiro_conta", "fco_idpk");
    Json bancos = Json::array();
    for (const Json& r : registros) {
      // Skips only the account row: the later passes test their own keys, so this record's
      // "fintech" and "banco" can still be written.
      if (!ChaveNaoZero(r, "fco_idpk")) continue;
      // Works on a copy, because the records are const and the computed member has to be added.
      Json conta = r;
      conta["habilitada_emissao"] = HabilitadaEmissao(r);
      contas.Adicionar(conta);
    }
    contas.Executar();

    TGravadorLote fintech(c, TransacaoSinc(), "financeiro_conta_ziridov", "fcp_idpk");
    for (const Json& r : registros) {
      if (!r.is_object() || !r.contains("fintech") || !ChaveNaoZero(r["fintech"], "fcp_idpk")) continue;
      Json linha = r["fintech"];
      linha["fcp_empresa_idpk"] = empresa;
      fintech.Adicionar(linha);
    }
    fintech.Executar();

    TGravadorLote contasBanco(c, TransacaoSinc(), "financeiro_conta_banco", "fcb_idpk");
    for (const Json& r : registros) {
      if (!r.is_object() || !r.contains("banco") || !ChaveNaoZero(r["banco"], "fcb_idpk")) continue;
      Json linha = r["banco"];
      linha["fcb_empresa_idpk"] = empresa;
      // The bank is nested one level deeper, in "banco" inside "banco", and is set aside here
      // until the detail rows are written.
      if (linha.contains("banco") && linha["banco"].is_object()) bancos.push_back(linha["banco"]);
      contasBanco.Adicionar(linha);
    }
    contasBanco.Executar();

    if (bancos.empty()) return;
    TGravadorLote tabelaBancos(c, TransacaoSinc(), "financeiro_banco", "fba_idpk");
    for (const Json& b : bancos)
      if (ChaveNaoZero(b, "fba_idpk")) tabelaBancos.Adicionar(b);
    tabelaBancos.Executar();
  });
}

}  // namespace kv::sync
