#include "cobrancas_routes.h"

#include <cstdio>
#include <optional>

#include "sandbox_server.h"
#include "sandbox_store.h"

namespace kv::sandbox {

namespace {

// The sample shop's receiving key and PIX account (financeiro_conta 3, "Conta digital - PIX e boletos").
constexpr const char* kChavePix = "7d9f0335-8dcc-4054-9bf9-0dbd61f8a8d1";
constexpr int64_t kContaPix = 3;
constexpr const char* kCnpjPsp = "18236120000158";

int64_t ToInt(const std::string& s) {
  try {
    size_t n = 0;
    const long long v = std::stoll(s, &n);
    return n == s.size() ? v : 0;
  } catch (...) {
    return 0;
  }
}

std::string Campo(const std::string& id, const std::string& valor) {
  char tam[3];
  std::snprintf(tam, sizeof tam, "%02zu", valor.size());
  return id + tam + valor;
}

Json Personalizado(const std::string& mensagem) {
  Json r = SandboxServer::Envelope("erro", mensagem);
  r["personalizado"] = {{"list", Json::array({{{"message", mensagem}}})}};
  return r;
}

Json NaoEncontrada(const std::string& id) {
  return SandboxServer::Envelope("erro", "Cobrança " + id + " não encontrada.");
}

std::optional<Json> CobrancaDaEmpresa(Store& st, const Call& c) {
  auto row = st.FindRow("pix_instantaneo", c.rest);
  if (!row || (*row).value("fmp_empresa_idpk", int64_t{0}) != ToInt(c.Param("empresa_idpk"))) return std::nullopt;
  return row;
}

int64_t IdDoCorpo(const Json& body) {
  if (!body.is_object()) return 0;
  for (const char* k : {"fmp_idpk", "pix_idpk"})
    if (body.contains(k)) return body[k].is_number() ? body[k].get<int64_t>() : ToInt(body[k].get<std::string>());
  return 0;
}

void RegistrarPix(SandboxServer& s) {
  Store& st = s.store();
  s.Route("POST", "/api/v1/Pix/Instantaneo", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    if (empresa <= 0) return SandboxServer::Reply(c.res, 400, SandboxServer::Envelope("erro", "empresa_idpk obrigatório."));
    if (!c.body.is_object() || !c.body.contains("fmp_valor") || !c.body["fmp_valor"].is_number())
      return SandboxServer::Reply(c.res, 200, Personalizado("O campo fmp_valor é obrigatório."));
    const double valor = c.body["fmp_valor"].get<double>();
    if (!(valor > 0)) return SandboxServer::Reply(c.res, 200, Personalizado("O valor da cobrança deve ser maior que zero."));
    const int64_t id = st.NextId("pix_instantaneo", "fmp_idpk", 5000);
    const std::string txid = "KVLOCAL" + std::to_string(id);
    Json row = {{"fmp_idpk", id},
                {"fmp_empresa_idpk", empresa},
                {"fmp_financeiro_conta_idpk", kContaPix},
                {"fmp_descricao", c.body.value("fmp_descricao", "")},
                {"fmp_valor", valor},
                {"fmp_status", "Aguardando"},
                {"fmp_pix_tipo", "I"},
                {"fmp_chave", kChavePix},
                {"fmp_transacao_id", txid},
                {"fmp_hash", PayloadPix(valor, txid)},
                {"fmp_origem", c.body.value("fmp_origem", Json(nullptr))},
                {"fmp_origem_id", c.body.value("fmp_origem_id", Json(nullptr))}};
    st.PutRows("pix_instantaneo", {row});
    Json reg = row;
    reg["status"] = "sucesso";
    Json out = SandboxServer::Envelope("sucesso", "");
    out["registros"] = Json::array({reg});
    SandboxServer::Reply(c.res, 200, out);
  }, true);
  s.RoutePrefix("GET", "/api/v1/Pix/Instantaneo/", [&st](Call& c) {
    auto row = CobrancaDaEmpresa(st, c);
    if (!row) return SandboxServer::Reply(c.res, 200, NaoEncontrada(c.rest));
    Json out = SandboxServer::Envelope("sucesso", "");
    out["registros"] = Json::array({*row});
    SandboxServer::Reply(c.res, 200, out);
  }, true);
  s.RoutePrefix("DELETE", "/api/v1/Pix/Remover/", [&st](Call& c) {
    auto row = CobrancaDaEmpresa(st, c);
    if (!row) return SandboxServer::Reply(c.res, 200, NaoEncontrada(c.rest));
    if ((*row).value("fmp_status", "") == "Liquidado")
      return SandboxServer::Reply(c.res, 200, Personalizado("Não é possível remover uma cobrança PIX já liquidada."));
    st.EraseRow("pix_instantaneo", c.rest);
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  }, true);

  // {"fmp_idpk": N, "pagador": {...}}: the payer pays the charge (its amount).
  s.RouteControl("/_control/pix/pagar", [&st](Call& c) {
    const std::string id = std::to_string(IdDoCorpo(c.body));
    auto row = st.FindRow("pix_instantaneo", id);
    if (!row) return SandboxServer::Reply(c.res, 404, SandboxServer::Envelope("erro", "Cobrança não encontrada: " + id));
    Json r = *row;
    if (r.value("fmp_status", "") != "Aguardando")
      return SandboxServer::Reply(c.res, 409, SandboxServer::Envelope("erro", "Cobrança " + id + " não está aguardando."));
    const Json pagador = c.body.is_object() ? c.body.value("pagador", Json::object()) : Json::object();
    const double valor = r.value("fmp_valor", 0.0);
    r["fmp_status"] = "Liquidado";
    r["fmp_pagamento_data"] = FormatAnswerDate(NowSeconds());
    r["pagamento"] = {{"fmp_cobranca_valor_recebido", valor},
                      {"fmp_cobranca_valor_liquido", valor},
                      {"fmp_cnpj_credenciador", kCnpjPsp},
                      {"fmp_pagamento_transacao_id", r.value("fmp_transacao_id", "")},
                      {"fmp_pagamento_endtoend_id", "E18236120202601011200" + id},
                      {"fmp_pagador_nome", pagador.value("nome", "Cliente Exemplo")},
                      {"fmp_pagador_banco", pagador.value("banco", "Banco Exemplo S.A.")},
                      {"fmp_pagador_agencia", pagador.value("agencia", "0001")},
                      {"fmp_pagador_conta", pagador.value("conta", "123456")},
                      {"fmp_pagador_documento", pagador.value("documento", "12345678909")},
                      {"fmp_pagador_conta_tipo", pagador.value("conta_tipo", "CC")},
                      {"fmp_pagador_link_url", "https://sandbox.invalid/pix/comprovante/" + id}};
    st.PutRows("pix_instantaneo", {r});
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  });
  // {"fmp_idpk": N}: the charge expires unpaid.
  s.RouteControl("/_control/pix/expirar", [&st](Call& c) {
    const std::string id = std::to_string(IdDoCorpo(c.body));
    auto row = st.FindRow("pix_instantaneo", id);
    if (!row) return SandboxServer::Reply(c.res, 404, SandboxServer::Envelope("erro", "Cobrança não encontrada: " + id));
    Json r = *row;
    r["fmp_status"] = "Expirado";
    st.PutRows("pix_instantaneo", {r});
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  });
}

}  // namespace

std::string Crc16Pix(const std::string& dados) {
  unsigned crc = 0xFFFF;
  for (unsigned char ch : dados) {
    crc ^= static_cast<unsigned>(ch) << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
    crc &= 0xFFFF;
  }
  char out[5];
  std::snprintf(out, sizeof out, "%04X", crc);
  return out;
}

std::string PayloadPix(double valor, const std::string& txid) {
  char v[32];
  std::snprintf(v, sizeof v, "%.2f", valor);
  std::string p = Campo("00", "01") + Campo("01", "12") +
                  Campo("26", Campo("00", "br.gov.bcb.pix") + Campo("01", kChavePix)) + Campo("52", "0000") +
                  Campo("53", "986") + Campo("54", v) + Campo("58", "BR") + Campo("59", "MERCADO EXEMPLO") +
                  Campo("60", "SAO PAULO") + Campo("62", Campo("05", txid.substr(0, 25))) + "6304";
  return p + Crc16Pix(p);
}

void RegisterCobrancas(SandboxServer& s) { RegistrarPix(s); }

}  // namespace kv::sandbox
