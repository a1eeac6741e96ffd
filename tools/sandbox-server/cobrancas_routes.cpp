/*
 * Answers the sandbox's charge requests: instant PIX charges, the card machine's sign-in and
 * document services, and the boletos and PIX charges of receivables. A handler checks the request,
 * stores a row in a table of the Store and answers with it; later requests read that row to see
 * whether it was paid. Payment comes from the control routes or from a delayed demo thread, and
 * both go through the same paying functions, which check the stored row again at that moment.
 * Sign-in tokens are kept apart from the Store, in one mutex-guarded object of the process.
 * RegisterCobrancas installs the routes, while SetDemoCobrancas decides whether new charges pay
 * themselves.
 */
#include "cobrancas_routes.h"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <httplib.h>

#include "sandbox_server.h"
#include "sandbox_store.h"
#include "transacoes_routes.h"

namespace kv::sandbox {

namespace {

// The sample shop's receiving key and PIX account (financeiro_conta 3, "Conta digital - PIX e boletos").
constexpr const char* kChavePix = "7d9f0335-8dcc-4054-9bf9-0dbd61f8a8d1";
constexpr int64_t kContaPix = 3;
// Digits only. Its first eight, 18236120, are also the ones that follow the "E" in the end-to-end
// ids made for payments that carry this number.
constexpr const char* kCnpjPsp = "18236120000158";

// Reads the whole text as an integer or gives 0. "12" gives 12, while "", "12a" (two of three
// characters consumed) and a number too large for long long give 0. Callers take 0 as "no valid
// id", so a real id must be above zero.
int64_t ToInt(const std::string& s) {
  try {
    size_t n = 0;
    const long long v = std::stoll(s, &n);
    return n == s.size() ? v : 0;
  } catch (...) {
    return 0;
  }
}

// One field of the PIX payload: id, length in two digits, value. Campo("54", "10.00") gives
// "540510.00". The value may have at most 99 bytes, because tam has room for two digits and the
// terminator.
std::string Campo(const std::string& id, const std::string& valor) {
  char tam[3];
  std::snprintf(tam, sizeof tam, "%02zu", valor.size());
  return id + tam + valor;
}

// A refusal in the shape used for business rules: the text stands both in the envelope and as the
// "message" of the one object in "personalizado"."list". The handlers here send it with status
// 200.
Json Personalizado(const std::string& mensagem) {
  Json r = SandboxServer::Envelope("erro", mensagem);
  r["personalizado"] = {{"list", Json::array({{{"message", mensagem}}})}};
  return r;
}

// Carries the text in the envelope alone, without the "personalizado" member that Personalizado
// adds.
Json NaoEncontrada(const std::string& id) {
  return SandboxServer::Envelope("erro", "Cobrança " + id + " não encontrada.");
}

// Looks up the charge whose id ends the path and gives nothing when it belongs to another company,
// so the caller answers a foreign charge exactly as an absent one.
std::optional<Json> CobrancaDaEmpresa(Store& st, const Call& c) {
  auto row = st.FindRow("pix_instantaneo", c.rest);
  if (!row || (*row).value("fmp_empresa_idpk", int64_t{0}) != ToInt(c.Param("empresa_idpk"))) return std::nullopt;
  return row;
}

// The first of the two names present in the body decides, so "fmp_idpk" wins over "pix_idpk". The
// id may be a number or a text; without either name, or when the body is no object, the result is
// 0.
int64_t IdDoCorpo(const Json& body) {
  if (!body.is_object()) return 0;
  for (const char* k : {"fmp_idpk", "pix_idpk"})
    if (body.contains(k)) return body[k].is_number() ? body[k].get<int64_t>() : ToInt(body[k].get<std::string>());
  return 0;
}

// Pays an open instant charge; the refusal's text, empty when paid.
std::string PagarPix(Store& st, const std::string& id, const Json& pagador) {
  auto row = st.FindRow("pix_instantaneo", id);
  if (!row) return "Cobrança não encontrada: " + id;
  // The changes are made on this copy and reach the store only with the PutRows at the end, so a
  // refusal leaves the charge as it was.
  Json r = *row;
  // Only a waiting charge can be paid. This keeps a control call and the demo payer from settling
  // the same charge one after the other, and keeps an expired charge from being paid.
  if (r.value("fmp_status", "") != "Aguardando") return "Cobrança " + id + " não está aguardando.";
  const double valor = r.value("fmp_valor", 0.0);
  r["fmp_status"] = "Liquidado";
  r["fmp_pagamento_data"] = FormatAnswerDate(NowSeconds());
  // Received and net amounts are equal, as no fee is taken. The end-to-end id is a fixed prefix
  // plus the charge id, so it can be foretold in a test. Payer members that the request leaves out
  // get the sample payer's values.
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
  return {};
}

// The demo (--demo-cobrancas): the customer pays every charge 8 seconds (by default) after it was made.
std::atomic<bool> g_demoCobrancas{false};
// In milliseconds. Atomic like the switch above, since request handlers may read them while
// SetDemoCobrancas writes.
std::atomic<int> g_atrasoDemoMs{8000};
// Runs `pagar` once on a detached thread, or does nothing when the demo is off. Nobody joins the
// thread, so `pagar` must own its data: callers capture the id by value, and the Store they
// capture by reference must outlive the delay. They ignore the refusal's text, so a charge paid or
// removed in the meantime is simply left alone.
void PagarDepois(std::function<void()> pagar) {
  if (!g_demoCobrancas) return;
  // The delay is read here, when the charge is made; a later SetDemoCobrancas doesn't change the
  // wait of a thread already started.
  std::thread([pagar = std::move(pagar), atraso = g_atrasoDemoMs.load()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(atraso));
    pagar();
  }).detach();
}

// The members of a PIX charge request, typed as the server reads them: the description a text, the
// amount a number, the origin a known kind (1 a sale, 5 a receivable) and its id a text. A receivable
// lives on the server, so its charge must name it; a sale's charge is made before the sale goes up
// and names none. Returns the refusal's text naming the member, empty when the request is sound.
std::string RecusaPedidoPix(const Json& b) {
  if (!b.is_object()) return "O corpo da requisição deve ser um objeto JSON.";
  if (b.contains("fmp_descricao") && !b["fmp_descricao"].is_string() && !b["fmp_descricao"].is_null())
    return "O campo fmp_descricao deve ser um texto.";
  // A missing fmp_valor passes here and is refused by the handler with status 200; a present one
  // of the wrong type, null included, is refused here and answered with 400.
  if (b.contains("fmp_valor") && !b["fmp_valor"].is_number()) return "O campo fmp_valor deve ser um número.";
  // A null origin or id counts as absent, so {"fmp_origem": null} is treated like a request
  // without the member.
  const bool temOrigem = b.contains("fmp_origem") && !b["fmp_origem"].is_null();
  const bool temId = b.contains("fmp_origem_id") && !b["fmp_origem_id"].is_null();
  if (temOrigem && !b["fmp_origem"].is_number_integer()) return "O campo fmp_origem deve ser um número inteiro.";
  if (temId && !b["fmp_origem_id"].is_string()) return "O campo fmp_origem_id deve ser um texto.";
  if (temId && (b["fmp_origem_id"].get<std::string>().empty() || b["fmp_origem_id"].get<std::string>().size() > 32))
    return "O campo fmp_origem_id deve ter de 1 a 32 caracteres.";
  // Must come before the return for a missing origin, which would otherwise let an id without a
  // kind through.
  if (!temOrigem && temId) return "O campo fmp_origem é obrigatório quando fmp_origem_id é informado.";
  if (!temOrigem) return "";
  // The checks above have proved that the origin is present and an integer, so this conversion
  // cannot fail on its type.
  const int64_t origem = b["fmp_origem"].get<int64_t>();
  if (origem != 1 && origem != 5) return "O campo fmp_origem deve ser 1 (venda) ou 5 (conta a receber).";
  // Origin 5 alone is refused, and origin 1 alone is accepted. Origin 1 with an id is accepted
  // too, and the id is then stored with the charge.
  if (origem == 5 && !temId) return "O campo fmp_origem_id é obrigatório para fmp_origem 5 (conta a receber).";
  return "";
}

// Installs the life of an instant charge: creation, polling and removal for the program, payment
// and expiry for tests. The handlers keep a reference to the server's Store, so it must live as
// long as they can be called.
void RegistrarPix(SandboxServer& s) {
  Store& st = s.store();
  s.Route("POST", "/api/v1/Pix/Instantaneo", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    if (empresa <= 0) return SandboxServer::Reply(c.res, 400, SandboxServer::Envelope("erro", "empresa_idpk obrigatório."));
    if (const std::string recusa = RecusaPedidoPix(c.body); !recusa.empty())
      return SandboxServer::Reply(c.res, 400, SandboxServer::Envelope("erro", recusa));
    // After RecusaPedidoPix the body is known to be an object and a present amount to be a number,
    // so what this still catches is a missing amount.
    if (!c.body.is_object() || !c.body.contains("fmp_valor") || !c.body["fmp_valor"].is_number())
      return SandboxServer::Reply(c.res, 200, Personalizado("O campo fmp_valor é obrigatório."));
    const double valor = c.body["fmp_valor"].get<double>();
    // Written as a negation so that whatever does not compare above zero is refused, zero and
    // negative amounts alike.
    if (!(valor > 0)) return SandboxServer::Reply(c.res, 200, Personalizado("O valor da cobrança deve ser maior que zero."));
    // PagarPos draws ids from this same table with the same arguments, so charges paid at the card
    // machine share the numbering of these.
    const int64_t id = st.NextId("pix_instantaneo", "fmp_idpk", 5000);
    const std::string txid = "KVLOCAL" + std::to_string(id);
    // "Aguardando" is the one status from which PagarPix settles a charge. The origin and its id
    // are stored as null when the request has none, so the row has both members either way.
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
    // Scheduled after the row is stored: the delay may be 0, and a payer that ran before PutRows
    // would find no charge and leave it unpaid for good.
    PagarDepois([&st, id] { PagarPix(st, std::to_string(id), Json::object()); });
    // "status" is added to a copy for the answer only; the stored row, and so the later GET, does
    // not have it.
    Json reg = row;
    reg["status"] = "sucesso";
    Json out = SandboxServer::Envelope("sucesso", "");
    out["registros"] = Json::array({reg});
    SandboxServer::Reply(c.res, 200, out);
  }, true);
  s.RoutePrefix("GET", "/api/v1/Pix/Instantaneo/", [&st](Call& c) {
    // The program polls here: the row is read anew on each request, so after PagarPix it shows
    // "Liquidado" and the "pagamento" member.
    auto row = CobrancaDaEmpresa(st, c);
    if (!row) return SandboxServer::Reply(c.res, 200, NaoEncontrada(c.rest));
    Json out = SandboxServer::Envelope("sucesso", "");
    out["registros"] = Json::array({*row});
    SandboxServer::Reply(c.res, 200, out);
  }, true);
  s.RoutePrefix("DELETE", "/api/v1/Pix/Remover/", [&st](Call& c) {
    auto row = CobrancaDaEmpresa(st, c);
    if (!row) return SandboxServer::Reply(c.res, 200, NaoEncontrada(c.rest));
    // Waiting and expired charges may be removed, a paid one may not. The row is really erased,
    // unlike a receivable's charge, which is only marked; a demo payer that wakes later finds
    // nothing to pay.
    if ((*row).value("fmp_status", "") == "Liquidado")
      return SandboxServer::Reply(c.res, 200, Personalizado("Não é possível remover uma cobrança PIX já liquidada."));
    st.EraseRow("pix_instantaneo", c.rest);
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  }, true);

  // {"fmp_idpk": N, "pagador": {...}}: the payer pays the charge (its amount).
  s.RouteControl("/_control/pix/pagar", [&st](Call& c) {
    const std::string id = std::to_string(IdDoCorpo(c.body));
    // Without a "pagador" an empty object is passed on, and PagarPix fills in the sample payer.
    const Json pagador = c.body.is_object() ? c.body.value("pagador", Json::object()) : Json::object();
    const std::string erro = PagarPix(st, id, pagador);
    // An unknown charge and one that no longer waits both come back as 409, told apart by the
    // text.
    if (!erro.empty()) return SandboxServer::Reply(c.res, 409, SandboxServer::Envelope("erro", erro));
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  });
  // {"fmp_idpk": N}: the charge expires unpaid.
  s.RouteControl("/_control/pix/expirar", [&st](Call& c) {
    const std::string id = std::to_string(IdDoCorpo(c.body));
    auto row = st.FindRow("pix_instantaneo", id);
    if (!row) return SandboxServer::Reply(c.res, 404, SandboxServer::Envelope("erro", "Cobrança não encontrada: " + id));
    Json r = *row;
    // Once the status is no longer "Aguardando", PagarPix refuses the charge, so a pending demo
    // payment has no effect on it.
    r["fmp_status"] = "Expirado";
    st.PutRows("pix_instantaneo", {r});
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  });
}

// ---- The card machine's cloud stand-in: identity, token and document services ----

constexpr const char* kChaveApi = "AIzaSyKorvessaSandboxDemoKey0123456789";  // 39 characters
// Used both in the route paths and in Raiz, so the document names in the answers match the paths
// under which they are served.
constexpr const char* kProjeto = "korvessa-pos";

// Draws n random bytes and maps each to a letter or digit by its remainder modulo 62: byte 200
// leaves 14, which is 'O'. Tokens, document ids and transaction codes are built from it.
std::string Aleatorio(size_t n) {
  static const char* alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string r(n, 'x');
  std::vector<unsigned char> b(n);
  RAND_bytes(b.data(), static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) r[i] = alfabeto[b[i] % 62];
  return r;
}

// The time in UTC with whole seconds; the six decimals are fixed zeros that only complete the
// format. gmtime_r writes to a local tm, so handlers and demo threads can call this at the same
// time.
std::string AgoraUtc() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char b[40];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S.000000Z", &tm);
  return b;
}

// The error shape of the card machine's services, which differs from the envelope of the other
// routes. `code` only fills the body, so callers must pass the same number to Reply as the HTTP
// status.
Json ErroNuvem(int code, const std::string& message, const std::string& status) {
  return Json{{"error", {{"code", code}, {"message", message}, {"status", status}}}};
}

// The sign-in state, kept in memory and therefore gone when the process ends. `m` guards both
// maps; every read or change of them must hold it. Id tokens carry an expiry, refresh tokens none.
struct EstadoNuvem {
  std::mutex m;
  struct Sessao {
    std::string email;
    // An instant on the clock of NowSeconds; 0 lies in the past and so marks the token as expired.
    int64_t expira;
  };
  std::map<std::string, Sessao> idTokens;          // id token -> account
  std::map<std::string, std::string> refreshTokens;  // refresh token -> e-mail
  // Seconds an id token lasts. It is added to the current time when a session is made and told to
  // the client as text.
  int ttl = 3600;
};

// Built on first use, which the language makes thread-safe for a local static. The one object is
// shared by all servers in the process, whereas each handler's Store comes from its own server.
EstadoNuvem& Nuvem() {
  static EstadoNuvem e;
  return e;
}

// Issues an id token, returned, and a refresh token, given through `refresh`, both bound to the
// e-mail. It locks the mutex itself, and the mutex is not recursive, so a caller that already held
// it would deadlock.
std::string NovaSessao(const std::string& email, std::string& refresh) {
  auto& n = Nuvem();
  std::lock_guard l(n.m);
  const std::string id = "eyJ" + Aleatorio(60);
  n.idTokens[id] = {email, NowSeconds() + n.ttl};
  refresh = "AMf-" + Aleatorio(40);
  n.refreshTokens[refresh] = email;
  return id;
}

// The account of a valid bearer id token; empty when missing, unknown or expired.
std::string ContaDoPortador(const Call& c) {
  const std::string a = c.req.get_header_value("Authorization");
  // The scheme must stand at the very start, in this exact spelling and with one blank; the 7 in
  // the substr below is the length of that prefix.
  if (a.rfind("Bearer ", 0) != 0) return {};
  auto& n = Nuvem();
  std::lock_guard l(n.m);
  auto it = n.idTokens.find(a.substr(7));
  // The token is refused from the expiry second on: issued at 1000 with 3600 seconds, it still
  // works at 4599 and fails at 4600.
  if (it == n.idTokens.end() || it->second.expira <= NowSeconds()) return {};
  return it->second.email;
}

// The start of a document's resource name. It has no leading slash and no version part, unlike the
// route base, and ends in a slash so that a collection and id can follow.
std::string Raiz() { return std::string("projects/") + kProjeto + "/databases/(default)/documents/"; }

// The sample shop's card machines are the accounts (financeiro_banco_pos: fbp_auth_email / fbp_auth_senha).
std::optional<Json> Maquininha(Store& st, const std::string& email) {
  // Walks the rows in the store's order and takes the first one with this e-mail, so a duplicate
  // further on would never be reached.
  for (const Json& r : st.Rows("financeiro_banco_pos"))
    if (r.value("fbp_auth_email", "") == email) return r;
  return std::nullopt;
}

// One value of the document store in its JSON form: exactly one kind, of that kind's JSON type
// (integers as a number without fraction or as a text of digits, doubles as a number or a numeric
// text), maps and arrays checked member by member. Returns the refusal naming the path, empty when
// the value is sound.
std::string RecusaValor(const Json& v, const std::string& caminho) {
  static const char* kTipos[] = {"nullValue",      "booleanValue", "integerValue", "doubleValue",
                                 "timestampValue", "stringValue",  "bytesValue",   "referenceValue",
                                 "geoPointValue",  "arrayValue",   "mapValue"};
  // An object with no member or with two is refused here, which lets the rest look at the first
  // member alone.
  if (!v.is_object() || v.size() != 1)
    return "Invalid value at '" + caminho + "': exactly one value kind is expected.";
  const std::string tipo = v.begin().key();
  const Json& x = v.begin().value();
  if (std::find_if(std::begin(kTipos), std::end(kTipos), [&](const char* t) { return tipo == t; }) == std::end(kTipos))
    return "Invalid JSON payload received. Unknown name \"" + tipo + "\" at '" + caminho + "': Cannot find field.";
  // Builds the refusal with the field's underscore spelling, while the key in the request is in
  // camel case, and appends the offending value as JSON.
  auto invalido = [&](const char* proto, const char* tipoProto) {
    return "Invalid value at '" + caminho + "." + proto + "' (" + tipoProto + "), " + x.dump();
  };
  if (tipo == "integerValue") {
    bool ok = x.is_number_integer();
    if (x.is_string()) {
      const std::string t = x.get<std::string>();
      // Skips one leading minus before the digits are counted. "-42" has two digits and passes,
      // "-" has none and fails, "12.5" fails on the point. A JSON number such as 5.0 is refused as
      // well, being stored as a floating-point value.
      const size_t ini = !t.empty() && t[0] == '-' ? 1 : 0;
      ok = t.size() > ini && t.size() - ini <= 19 && t.find_first_not_of("0123456789", ini) == std::string::npos;
    }
    if (!ok) return invalido("integer_value", "TYPE_INT64");
  } else if (tipo == "doubleValue") {
    bool ok = x.is_number();
    if (x.is_string()) {
      const std::string t = x.get<std::string>();
      char* fim = nullptr;
      std::strtod(t.c_str(), &fim);
      // strtod must have consumed the whole text, so "1.5x" fails. It would skip leading blanks by
      // itself, hence the separate test of the first character.
      ok = !t.empty() && !std::isspace(static_cast<unsigned char>(t[0])) && fim && *fim == '\0';
    }
    if (!ok) return invalido("double_value", "TYPE_DOUBLE");
  } else if (tipo == "booleanValue") {
    if (!x.is_boolean()) return invalido("boolean_value", "TYPE_BOOL");
  } else if (tipo == "nullValue") {
    // Both the JSON null and the enum's name as a text are taken.
    if (!x.is_null() && x != "NULL_VALUE") return invalido("null_value", "TYPE_ENUM");
  } else if (tipo == "stringValue" || tipo == "timestampValue" || tipo == "bytesValue" || tipo == "referenceValue") {
    // For these four kinds only the JSON type is checked; a timestamp's or reference's text is not
    // parsed.
    if (!x.is_string()) return invalido(tipo == "stringValue" ? "string_value" : tipo == "timestampValue" ? "timestamp_value"
                                        : tipo == "bytesValue" ? "bytes_value" : "reference_value",
                                        "TYPE_STRING");
  } else if (tipo == "mapValue") {
    if (!x.is_object()) return invalido("map_value", "TYPE_MESSAGE");
    // A map without "fields" is an empty map and is sound; so is an array without "values" below.
    // Members are checked by recursion with the path extended, so the refusal names the innermost
    // value at fault.
    if (x.contains("fields")) {
      if (!x["fields"].is_object()) return invalido("map_value.fields", "TYPE_MESSAGE");
      for (const auto& [nome, membro] : x["fields"].items())
        if (std::string r = RecusaValor(membro, caminho + ".map_value.fields[" + nome + "].value"); !r.empty()) return r;
    }
  } else if (tipo == "arrayValue") {
    if (!x.is_object()) return invalido("array_value", "TYPE_MESSAGE");
    if (x.contains("values")) {
      if (!x["values"].is_array()) return invalido("array_value.values", "TYPE_MESSAGE");
      for (size_t i = 0; i < x["values"].size(); ++i)
        if (std::string r = RecusaValor(x["values"][i], caminho + ".array_value.values[" + std::to_string(i) + "]");
            !r.empty())
          return r;
    }
  } else if (tipo == "geoPointValue") {
    // Only the outer shape is checked; the members of the point are not looked at.
    if (!x.is_object()) return invalido("geo_point_value", "TYPE_MESSAGE");
  }
  return "";
}

// A charge document as the store takes it: an object whose members are the document's own, and
// whose fields are all sound values. Returns the refusal naming the member or field.
std::string RecusaDocumento(const Json& corpo) {
  if (!corpo.is_object()) return "Invalid JSON payload received. Expected an object.";
  // The members beside "fields" are optional, but must be texts when present. Going over the names
  // first means a misspelt member is reported by its name and not as missing fields.
  for (const auto& [nome, membro] : corpo.items()) {
    if (nome != "fields" && nome != "name" && nome != "createTime" && nome != "updateTime")
      return "Invalid JSON payload received. Unknown name \"" + nome + "\" at 'document': Cannot find field.";
    if (nome != "fields" && !membro.is_string())
      return "Invalid value at 'document." + nome + "' (TYPE_STRING), " + membro.dump();
  }
  if (!corpo.contains("fields") || !corpo["fields"].is_object())
    return "Invalid value at 'document.fields' (TYPE_MESSAGE): an object is expected.";
  // The path starts at the field, and RecusaValor lengthens it at each level: a member b of the
  // map a is reported under document.fields[a].value.map_value.fields[b].value.
  for (const auto& [nome, membro] : corpo["fields"].items())
    if (std::string r = RecusaValor(membro, "document.fields[" + nome + "].value"); !r.empty()) return r;
  return "";
}

// The kind of payment the app makes for a charge document's "formaPgto".
std::string TipoDaForma(const Json& campos) {
  // RecusaValor accepts an integer as number or text, so both are brought to text before
  // comparing: 4 and "4" mean "pix". Values other than 4 and 5 mean "cartao". The field must exist
  // with an integerValue, which the Vendas route ensures before it stores a charge.
  const Json& f = campos["formaPgto"]["integerValue"];
  const std::string forma = f.is_string() ? f.get<std::string>() : std::to_string(f.get<int64_t>());
  if (forma == "4") return "pix";
  if (forma == "5") return "ziridov";
  return "cartao";
}

// The card-machine app writes the paid document of charge `id`; the refusal's text, empty when done.
std::string PagarPos(Store& st, const std::string& id, const Json& pedido) {
    auto venda = st.FindRow("pos_vendas", id);
    if (!venda) return "Cobrança POS não encontrada: " + id;
    // Refers into `venda`, which must therefore stay alive and unchanged until the paid document
    // is built.
    const Json& cf = (*venda)["fields"];
    double valor = 0;
    // The amount may have been posted as a number or as a numeric text, and RecusaValor lets both
    // through, so both are read.
    if (cf["valor"]["doubleValue"].is_number()) valor = cf["valor"]["doubleValue"].get<double>();
    else valor = std::atof(cf["valor"]["doubleValue"].get<std::string>().c_str());
    // The request may override the amount, which lets a test pay something other than what was
    // charged. The kind is overridden the same way on the next line.
    valor = pedido.value("valor", valor);
    const std::string tipo = pedido.value("tipo", TipoDaForma(cf));
    char v[32];
    std::snprintf(v, sizeof v, "%.2f", valor);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // Local time in day-first order, as the text the paid document carries; its createTime and
    // updateTime are in UTC.
    localtime_r(&t, &tm);
    char quando[32];
    std::strftime(quando, sizeof quando, "%d/%m/%Y %H:%M:%S", &tm);
    // The fields common to every kind of payment, each wrapped in its value kind. The form of
    // payment and the description are copied from the charge document as they were posted.
    Json f = {{"valor", {{"doubleValue", valor}}}, {"dataHoraTransacao", {{"stringValue", quando}}},
              {"formaPgto", cf["formaPgto"]}, {"descricao", cf["descricao"]}};
    if (tipo == "cartao") {
      f["nsu"] = {{"stringValue", "00" + Aleatorio(6)}};
      f["rede"] = {{"stringValue", "STONE"}};
      f["bandeira"] = {{"stringValue", "MASTERCARD"}};
      f["cnpjCredenciador"] = {{"stringValue", "16.501.555/0001-57"}};
      f["codTransacao"] = {{"stringValue", "A" + Aleatorio(7)}};
    } else if (tipo == "pix") {
      f["cnpjCredenciador"] = {{"stringValue", "16501555000157"}};
      f["codTransacao"] = {{"stringValue", "E16501555" + Aleatorio(20)}};
    } else {
      // This kind also leaves a settled row among the instant charges, under company 1 and the PIX
      // account, so the id inside the paid document can be found by the PIX routes too. Being
      // "Liquidado", it cannot be paid again or removed there.
      const int64_t pixId = st.NextId("pix_instantaneo", "fmp_idpk", 5000);
      const std::string e2e = "E18236120" + Aleatorio(20);
      st.PutRows("pix_instantaneo", {Json{{"fmp_idpk", pixId}, {"fmp_empresa_idpk", 1}, {"fmp_financeiro_conta_idpk", kContaPix},
                                          {"fmp_valor", valor}, {"fmp_status", "Liquidado"}}});
      // Holds the names PagarPix writes in "pagamento", but each value is wrapped in its kind
      // because this goes into a document.
      Json pag = {{"fmp_pagador_nome", {{"stringValue", "Cliente Exemplo"}}},
                  {"fmp_pagador_banco", {{"stringValue", "Banco Exemplo S.A."}}},
                  {"fmp_pagador_conta", {{"stringValue", "123456"}}},
                  {"fmp_pagador_agencia", {{"stringValue", "0001"}}},
                  {"fmp_pagador_documento", {{"stringValue", "12345678909"}}},
                  {"fmp_pagador_conta_tipo", {{"stringValue", "CC"}}},
                  {"fmp_cobranca_valor_recebido", {{"doubleValue", valor}}},
                  {"fmp_pagamento_transacao_id", {{"stringValue", "KVPOS" + std::to_string(pixId)}}},
                  {"fmp_pagamento_endtoend_id", {{"stringValue", e2e}}}};
      // The answer of the charge service rewritten as nested document values: a map holding the
      // list "registros", whose single entry is a map with the ids and, one level deeper, the
      // payment. Integers are given as text, a form RecusaValor accepts as well.
      Json reg = {{"mapValue", {{"fields", {{"fmp_idpk", {{"integerValue", std::to_string(pixId)}}},
                                            {"fmp_financeiro_conta_idpk", {{"integerValue", std::to_string(kContaPix)}}},
                                            {"pagamento", {{"mapValue", {{"fields", pag}}}}}}}}}};
      f["cnpjCredenciador"] = {{"stringValue", kCnpjPsp}};
      f["responseAPi"] = {{"mapValue", {{"fields", {{"registros", {{"arrayValue", {{"values", Json::array({reg})}}}}}}}}}};
    }
    // Runs after every field is set, so it can drop any of them by name and a test can see how a
    // document without it is handled. It reaches only the top level of the fields; a name that
    // isn't there changes nothing.
    for (const Json& m : pedido.value("sem", Json::array())) f.erase(m.get<std::string>());
    // The paid document takes the id of its charge, so the program can ask for it under
    // VendasPagas with the id it got when posting. The charge itself stays in pos_vendas until the
    // program deletes it.
    Json doc = {{"doc_idpk", id}, {"name", Raiz() + "VendasPagas/" + id}, {"fields", f}, {"createTime", AgoraUtc()},
                {"updateTime", AgoraUtc()}};
    st.PutRows("pos_vendas_pagas", {doc});
    return std::string();
}

// The program's path through these routes is: sign in, post a charge with the id token, ask for
// the paid document until it is there, delete the charge. The token route renews the id token on
// the way. Errors use ErroNuvem, while the control routes answer with the usual envelope.
void RegistrarNuvem(SandboxServer& s) {
  Store& st = s.store();
  s.Route("POST", "/v1/accounts:signInWithPassword", [&st](Call& c) {
    if (c.Param("key") != kChaveApi)
      return SandboxServer::Reply(c.res, 400, ErroNuvem(400, "API key not valid. Please pass a valid API key.", "INVALID_ARGUMENT"));
    if (!c.body.is_object()) return SandboxServer::Reply(c.res, 400, ErroNuvem(400, "INVALID_JSON", "INVALID_ARGUMENT"));
    const std::string email = c.body.value("email", "");
    auto conta = Maquininha(st, email);
    // An unknown e-mail and a wrong password get different messages, so the client can tell the
    // two failures apart.
    if (!conta) return SandboxServer::Reply(c.res, 400, ErroNuvem(400, "EMAIL_NOT_FOUND", "INVALID_ARGUMENT"));
    if ((*conta).value("fbp_auth_senha", "") != c.body.value("password", ""))
      return SandboxServer::Reply(c.res, 400, ErroNuvem(400, "INVALID_PASSWORD", "INVALID_ARGUMENT"));
    std::string refresh;
    const std::string id = NovaSessao(email, refresh);
    SandboxServer::Reply(c.res, 200, Json{{"kind", "identitytoolkit#VerifyPasswordResponse"},
                                          {"localId", "pos" + std::to_string((*conta).value("fbp_idpk", 0))},
                                          {"email", email},
                                          {"displayName", ""},
                                          {"idToken", id},
                                          {"registered", true},
                                          {"refreshToken", refresh},
                                          {"expiresIn", std::to_string(Nuvem().ttl)}});
  }, false);
  s.Route("POST", "/v1/token", [](Call& c) {
    if (c.Param("key") != kChaveApi)
      return SandboxServer::Reply(c.res, 400, ErroNuvem(400, "API key not valid. Please pass a valid API key.", "INVALID_ARGUMENT"));
    if (c.Param("grant_type") != "refresh_token")
      return SandboxServer::Reply(c.res, 400, ErroNuvem(400, "INVALID_GRANT_TYPE", "INVALID_ARGUMENT"));
    std::string email;
    {
      // The block ends the lock before NovaSessao is called, which takes the same mutex; holding
      // it until then would deadlock.
      auto& n = Nuvem();
      std::lock_guard l(n.m);
      auto it = n.refreshTokens.find(c.Param("refresh_token"));
      if (it == n.refreshTokens.end())
        return SandboxServer::Reply(c.res, 400, ErroNuvem(400, "INVALID_REFRESH_TOKEN", "INVALID_ARGUMENT"));
      email = it->second;
    }
    // The token service keeps the refresh token: it answers with the same one and a new id token.
    const std::string refresh = c.Param("refresh_token");
    // Receives the second refresh token NovaSessao always makes; it is not sent, as the client
    // goes on using the one it has.
    std::string descartado;
    const std::string id = NovaSessao(email, descartado);
    SandboxServer::Reply(c.res, 200, Json{{"access_token", id}, {"expires_in", std::to_string(Nuvem().ttl)},
                                          {"token_type", "Bearer"}, {"refresh_token", refresh}, {"id_token", id},
                                          {"user_id", email}});
  }, false);

  const std::string base = std::string("/v1/projects/") + kProjeto + "/databases/(default)/documents/";
  s.Route("POST", base + "Vendas", [&st](Call& c) {
    const std::string conta = ContaDoPortador(c);
    if (conta.empty())
      return SandboxServer::Reply(c.res, 401, ErroNuvem(401, "Request had invalid authentication credentials.", "UNAUTHENTICATED"));
    if (const std::string recusa = RecusaDocumento(c.body); !recusa.empty())
      return SandboxServer::Reply(c.res, 400, ErroNuvem(400, recusa, "INVALID_ARGUMENT"));
    // RecusaDocumento has just shown that "fields" is an object of sound values, each with exactly
    // one kind, so finding the expected kind below is enough to know its type.
    const Json campos = c.body["fields"];
    // The members the card machine's app reads, each of the kind it reads.
    static const std::pair<const char*, const char*> kObrigatorios[] = {{"formaPgto", "integerValue"},
                                                                        {"parcelas", "integerValue"},
                                                                        {"valor", "doubleValue"},
                                                                        {"descricao", "stringValue"},
                                                                        {"usuarioEmail", "stringValue"}};
    // PagarPos and TipoDaForma later index these members without testing for them, so a charge
    // lacking one must be stopped before it is stored.
    for (const auto& [campo, tipo] : kObrigatorios)
      if (!campos.contains(campo) || !campos[campo].contains(tipo))
        return SandboxServer::Reply(c.res, 400, ErroNuvem(400, std::string("Invalid value at 'document.fields[") + campo +
                                                                    "].value': " + tipo + " is expected.",
                                                                "INVALID_ARGUMENT"));
    const std::string id = Aleatorio(20);
    // "doc_idpk" is the key the store finds the row by, "conta" the account that posted it and
    // "corpo" the body as received. They are the sandbox's own and are taken out of the answer
    // below.
    Json doc = {{"doc_idpk", id}, {"name", Raiz() + "Vendas/" + id}, {"fields", campos}, {"createTime", AgoraUtc()},
                {"updateTime", AgoraUtc()}, {"conta", conta}, {"corpo", c.body}};
    st.PutRows("pos_vendas", {doc});
    // Only after the row is stored, for PagarPos looks the charge up by this id.
    PagarDepois([&st, id] { PagarPos(st, id, Json::object()); });
    Json r = doc;
    r.erase("doc_idpk");
    r.erase("conta");
    r.erase("corpo");
    SandboxServer::Reply(c.res, 200, r);
  }, false);
  s.RoutePrefix("GET", base + "VendasPagas/", [&st](Call& c) {
    if (ContaDoPortador(c).empty())
      return SandboxServer::Reply(c.res, 401, ErroNuvem(401, "Request had invalid authentication credentials.", "UNAUTHENTICATED"));
    auto doc = st.FindRow("pos_vendas_pagas", c.rest);
    // Until the charge is paid there is no such document, so 404 is the normal answer while the
    // program waits.
    if (!doc)
      return SandboxServer::Reply(c.res, 404, ErroNuvem(404, "Document \"" + Raiz() + "VendasPagas/" + c.rest + "\" not found.", "NOT_FOUND"));
    Json r = *doc;
    r.erase("doc_idpk");
    SandboxServer::Reply(c.res, 200, r);
  }, false);
  s.RoutePrefix("DELETE", base + "Vendas/", [&st](Call& c) {
    if (ContaDoPortador(c).empty())
      return SandboxServer::Reply(c.res, 401, ErroNuvem(401, "Request had invalid authentication credentials.", "UNAUTHENTICATED"));
    // The answer is the same empty object whether or not the charge was there. Once it is gone, a
    // demo payment still pending finds no charge and writes nothing, but a paid document already
    // written stays.
    st.EraseRow("pos_vendas", c.rest);
    SandboxServer::Reply(c.res, 200, Json::object());
  }, false);

  // {"id": charge document, "tipo": "cartao" | "pix" | "ziridov" (by the document's "formaPgto" when
  // absent), "valor": amount (the charge's by default), "sem": [members to leave out]}: the
  // card-machine app writes the paid document.
  s.RouteControl("/_control/maquininha/pagar", [&st](Call& c) {
    const Json pedido = c.body.is_object() ? c.body : Json::object();
    // Without an "id" the lookup is made with an empty text. Any refusal is answered 404, since
    // the only one PagarPos gives is that the charge was not found.
    const std::string erro = PagarPos(st, pedido.value("id", ""), pedido);
    if (!erro.empty()) return SandboxServer::Reply(c.res, 404, SandboxServer::Envelope("erro", erro));
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  });
  // Every id token expires now (the refresh tokens stay good).
  s.RouteControl("/_control/maquininha/expirar", [](Call& c) {
    auto& n = Nuvem();
    {
      std::lock_guard l(n.m);
      // Done under the lock because other requests may be checking tokens. The entries stay in the
      // map with an expiry of 0, which ContaDoPortador refuses; the program must then renew
      // through the token route.
      for (auto& [k, v] : n.idTokens) v.expira = 0;
    }
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  });
  // The charge documents written, oldest first, each with the body it was posted with ("corpo").
  s.RouteControl("/_control/maquininha/vendas", [&st](Call& c) {
    // The rows go out whole, with the sandbox's own members that the answer to the program leaves
    // out.
    SandboxServer::Reply(c.res, 200, Json(st.Rows("pos_vendas")));
  });
}

// ---- a receivable's boleto and PIX charge ----

// An amount as the program sends it: a number, or a text "R$ 1.234,56" / "1234,56" / "1234.56".
std::optional<double> LerValor(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  std::string t;
  for (char ch : v.get<std::string>())
    if (ch != ' ' && ch != 'R' && ch != '$') t += ch;
  // A comma makes the dots thousands marks: "R$ 1.234,56" loses its blank and currency sign, then
  // its dot, and is read as 1234.56. Without a comma the dot is the decimal point, so "1.234" is a
  // little over one, not a thousand.
  if (t.find(',') != std::string::npos) {
    std::string u;
    for (char ch : t)
      if (ch != '.') u += ch == ',' ? '.' : ch;
    t = u;
  }
  // A text of nothing but the currency sign and blanks ends up empty here and is no amount.
  if (t.empty()) return std::nullopt;
  try {
    size_t n = 0;
    const double d = std::stod(t, &n);
    // Characters left over after the number make the text invalid. A negative amount is returned
    // as it is; ContaCobravel refuses it.
    if (n != t.size()) return std::nullopt;
    return d;
  } catch (...) {
    return std::nullopt;
  }
}

// Brings an id or text member to text, so 12 and "12" compare equal. Null, fractions, booleans and
// nested values give an empty text, which the callers' checks then refuse or which matches no id.
std::string TextoDe(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  return {};
}

// "DD/MM/YYYY" that names a day.
bool DataValida(const std::string& d) {
  // The length test comes first, so the positions read below exist. A part that isn't a number
  // becomes 0 in ToInt and falls outside the range: "aa/05/2026" fails on the day.
  if (d.size() != 10 || d[2] != '/' || d[5] != '/') return false;
  const int dia = static_cast<int>(ToInt(d.substr(0, 2))), mes = static_cast<int>(ToInt(d.substr(3, 2)));
  return dia >= 1 && dia <= 31 && mes >= 1 && mes <= 12 && ToInt(d.substr(6, 4)) >= 2000;
}

// What is still owed of a receivable: its amount less what its row and its uploaded entries settled.
double SaldoConta(Store& st, const Json& conta) {
  double pago = 0;
  const std::string id = TextoDe(conta.value("fmo_idpk", Json()));
  for (const Json& l : st.Rows("financeiro_movimento_lancamento")) {
    // Deleted entries do not count. Ids are compared as text because either side may hold a number
    // or a text.
    if (TextoDe(l.value("fml_financeiro_movimento_idpk", Json())) != id || l.value("fml_excluido", "N") == "S") continue;
    const double v = l.value("fml_valor", 0.0);
    // A settlement is stored with a negative amount, so subtracting it raises what was paid; a
    // positive reversal lowers it. With an amount of 100, a "Quitação" of -30 and an "Estorno" of
    // 10, 20 is paid and 80 is owed.
    if (l.value("fml_tipo", "") == "Quitação") pago -= v;
    if (l.value("fml_tipo", "") == "Estorno") pago -= v;
  }
  // The larger of the two totals is taken, not their sum, because a payment recorded both in the
  // row and as an entry would otherwise count twice. The balance never goes below zero.
  pago = std::max(pago, conta.value("fmo_quitada_valor_bruto", 0.0));
  return std::max(0.0, conta.value("fmo_valor", 0.0) - pago);
}

// The receivable of the request, when it is the company's and may be charged; else the refusal sent.
std::optional<Json> ContaCobravel(Store& st, Call& c, const char* pre) {
  // `pre` is "fmb" for a boleto or "fmp" for a PIX charge and selects both the members read from
  // the body and the table searched. On a refusal the answer has already been sent, so the caller
  // must just return.
  const int64_t empresa = ToInt(c.Param("empresa_idpk"));
  if (empresa <= 0) {
    SandboxServer::Reply(c.res, 400, SandboxServer::Envelope("erro", "empresa_idpk obrigatório."));
    return std::nullopt;
  }
  auto conta = st.FindRow("financeiro_movimento", c.Param("financeiro_movimento_idpk"));
  // Missing, of another company and deleted all give the same answer.
  if (!conta || conta->value("fmo_empresa_idpk", int64_t{0}) != empresa || conta->value("fmo_excluido", "N") == "S") {
    SandboxServer::Reply(c.res, 200, Personalizado("Conta a receber " + c.Param("financeiro_movimento_idpk") + " não encontrada."));
    return std::nullopt;
  }
  const std::string status = conta->value("fmo_status", "");
  if (status != "Aberta" && status != "Perdida") {
    SandboxServer::Reply(c.res, 200, Personalizado("Não é possível gerar cobrança para uma conta " + status + "."));
    return std::nullopt;
  }
  if (!c.body.is_object()) {
    SandboxServer::Reply(c.res, 400, SandboxServer::Envelope("erro", "Corpo da requisição inválido."));
    return std::nullopt;
  }
  const std::string p(pre);
  const auto valor = LerValor(c.body.value(p + "_valor", Json()));
  if (!valor || !(*valor > 0)) {
    SandboxServer::Reply(c.res, 200, Personalizado("O campo " + p + "_valor é inválido."));
    return std::nullopt;
  }
  // Compared in whole cents, because a balance built from sums of doubles may be off by a tiny
  // fraction: 0.1 + 0.2 and 0.3 both become 30. A charge for exactly the balance is allowed.
  if (std::llround(*valor * 100) > std::llround(SaldoConta(st, *conta) * 100)) {
    SandboxServer::Reply(c.res, 200, Personalizado("O valor da cobrança não pode ser maior que o saldo em aberto da conta."));
    return std::nullopt;
  }
  if (!DataValida(TextoDe(c.body.value(p + "_vencimento", Json())))) {
    SandboxServer::Reply(c.res, 200, Personalizado("O campo " + p + "_vencimento é inválido."));
    return std::nullopt;
  }
  // The account needs only a positive id; it is not looked up.
  if (ToInt(TextoDe(c.body.value(p + "_financeiro_conta_idpk", Json()))) <= 0) {
    SandboxServer::Reply(c.res, 200, Personalizado("Informe a conta de emissão da cobrança."));
    return std::nullopt;
  }
  // One live charge of a kind per receivable.
  const std::string tabela = p == "fmb" ? "financeiro_movimento_boleto" : "financeiro_movimento_pix";
  // A charge counts as live unless it is deleted or settled. Each kind has its own table, so a
  // receivable may have one boleto and one PIX charge at once.
  for (const Json& r : st.Rows(tabela))
    if (TextoDe(r.value(p + "_financeiro_movimento_idpk", Json())) == c.Param("financeiro_movimento_idpk") &&
        r.value(p + "_excluido", "N") != "S" && r.value(p + "_status", "") != "Liquidado") {
      SandboxServer::Reply(c.res, 200, Personalizado("Já existe uma cobrança ativa para esta conta."));
      return std::nullopt;
    }
  // "_valor" hands the amount already parsed to the caller. It is set on a copy that is not
  // stored, so the receivable's row never gets this member.
  Json r = *conta;
  r["_valor"] = *valor;
  return r;
}

// "05/03/2026" becomes "2026-03-05". It cuts at fixed positions, so the date must have passed
// DataValida first.
std::string IsoDeBr(const std::string& d) { return d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2); }

// A one-page PDF naming the boleto.
std::string PdfBoleto(const std::string& id, double valor) {
  char v[32];
  std::snprintf(v, sizeof v, "%.2f", valor);
  const std::string texto = "BT /F1 14 Tf 40 780 Td (Boleto " + id + " - R$ " + v + ") Tj ET";
  // The position in this list gives the object number, starting at 1, and the references inside
  // the texts ("2 0 R", "5 0 R") rely on it; reordering the list would break them. The stream's
  // length counts only the text between its line breaks.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(texto.size()) + " >>\nstream\n" + texto + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> pos;
  for (size_t i = 0; i < objs.size(); ++i) {
    // The offset is taken before the object is appended, as the cross-reference table must point
    // to the first byte of its header.
    pos.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // One entry more than there are objects, since entry 0 is the head of the free list: five
  // objects give "0 6".
  pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t p : pos) {
    char l[24];
    // An entry must be exactly 20 bytes long, so the blank before the line break belongs to the
    // format.
    std::snprintf(l, sizeof l, "%010zu 00000 n \n", p);
    pdf += l;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return pdf;
}

// The success envelope with one row in "registros", as the routes that create a receivable's
// charge answer it.
Json Registros(const Json& row) {
  Json out = SandboxServer::Envelope("sucesso", "");
  out["registros"] = Json::array({row});
  return out;
}

// A receivable's PIX charge is paid (by the demo payer or a test's control) and removed (by the
// program) under one lock, so a payment never brings back a charge removed meanwhile.
std::mutex g_pixConta;

// The customer pays a receivable's PIX charge that waits: the charge is settled for its amount and
// the receivable receives its payment entry, which settles it as an uploaded entry does (paid whole,
// "Quitada"). The refusal's text, empty when paid.
std::string PagarPixConta(Store& st, const std::string& id) {
  std::lock_guard trava(g_pixConta);
  auto row = st.FindRow("financeiro_movimento_pix", id);
  // Missing, deleted, and already settled charges share one refusal. As the test is made under the
  // lock, two payers cannot both see the charge waiting, and the receivable gets a single entry.
  if (!row || (*row).value("fmp_excluido", "N") == "S" || (*row).value("fmp_status", "") != "Aguardando")
    return "Cobrança " + id + " não está aguardando.";
  Json r = *row;
  const double valor = r.value("fmp_valor", 0.0);
  const std::string agora = FormatAnswerDate(NowSeconds());
  r["fmp_status"] = "Liquidado";
  r["fmp_pagamento_data"] = agora;
  r["fmp_cobranca_valor_recebido"] = valor;
  r["fmp_ultima_alteracao"] = agora;
  st.PutRows("financeiro_movimento_pix", {r});
  const int64_t fml = st.NextId("financeiro_movimento_lancamento", "fml_idpk", 9000);
  // The amount is negative because a settlement entry lowers the balance: SaldoConta subtracts it
  // when it adds up what was paid. The same entry is stored and then applied to the receivable, so
  // the two agree.
  const Json entrada{{"fml_idpk", fml},
                     {"fml_empresa_idpk", r.value("fmp_empresa_idpk", int64_t{1})},
                     {"fml_financeiro_movimento_idpk", r.value("fmp_financeiro_movimento_idpk", int64_t{0})},
                     {"fml_financeiro_conta_idpk", r.value("fmp_financeiro_conta_idpk", Json())},
                     {"fml_tipo", "Quitação"},
                     {"fml_data", agora.substr(0, 10)},
                     {"fml_valor", -valor},
                     {"fml_excluido", "N"},
                     {"fml_descricao", "Recebimento PIX " + id},
                     {"fml_ultima_alteracao", agora}};
  st.PutRows("financeiro_movimento_lancamento", {entrada});
  AplicarPagamentoConta(st, entrada);
  return {};
}

// ContaCobravel checks the receivable and sends any refusal, so the creating handlers only build
// and store the row. Deleting marks the row "S" and keeps it: the receivable is then free for a
// new charge, and tests can still list the old one.
void RegistrarCobrancasConta(SandboxServer& s) {
  Store& st = s.store();
  s.Route("POST", "/api/v1/FinanceiroMovimento/Boleto", [&st](Call& c) {
    auto conta = ContaCobravel(st, c, "fmb");
    if (!conta) return;
    const int64_t id = st.NextId("financeiro_movimento_boleto", "fmb_idpk", 7000);
    // Can be indexed directly, as ContaCobravel has already found a valid due date, and an account
    // id, in the body.
    const std::string venc = TextoDe(c.body["fmb_vencimento"]);
    const double valor = (*conta)["_valor"].get<double>();
    // The link repeats the Host header of the request, so the device reaches the PDF by the same
    // address it used for the API. Its path is the one served by the PDF route below.
    Json row = {{"fmb_idpk", id},
                {"fmb_empresa_idpk", ToInt(c.Param("empresa_idpk"))},
                {"fmb_financeiro_movimento_idpk", ToInt(c.Param("financeiro_movimento_idpk"))},
                {"fmb_financeiro_conta_idpk", ToInt(TextoDe(c.body["fmb_financeiro_conta_idpk"]))},
                {"fmb_status", "Aguardando"},
                {"fmb_valor", valor},
                {"fmb_vencimento", IsoDeBr(venc)},
                {"fmb_instrucao", TextoDe(c.body.value("fmb_instrucao", Json()))},
                {"fmb_chave", "23793381286000" + std::to_string(id)},
                {"fmb_excluido", "N"},
                {"fmb_link_url", "http://" + c.req.get_header_value("Host") + "/boleto/pdf/" + std::to_string(id)}};
    st.PutRows("financeiro_movimento_boleto", {row});
    SandboxServer::Reply(c.res, 200, Registros(row));
  }, true);
  s.RoutePrefix("DELETE", "/api/v1/FinanceiroMovimento/Boleto/", [&st](Call& c) {
    auto row = st.FindRow("financeiro_movimento_boleto", c.rest);
    // A boleto already deleted counts as not found, so deleting it twice is refused the second
    // time.
    if (!row || (*row).value("fmb_empresa_idpk", int64_t{0}) != ToInt(c.Param("empresa_idpk")) ||
        (*row).value("fmb_excluido", "N") == "S")
      return SandboxServer::Reply(c.res, 200, Personalizado("Boleto " + c.rest + " não encontrado."));
    if ((*row).value("fmb_status", "") == "Liquidado")
      return SandboxServer::Reply(c.res, 200, Personalizado("Não é possível excluir um boleto já liquidado."));
    Json r = *row;
    r["fmb_excluido"] = "S";
    st.PutRows("financeiro_movimento_boleto", {r});
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  }, true);
  s.RoutePrefix("GET", "/boleto/pdf/", [&st](Call& c) {
    auto row = st.FindRow("financeiro_movimento_boleto", c.rest);
    // This route answers a document and not JSON, so a missing boleto is a bare 404 without an
    // envelope. Deleted boletos keep their row and therefore their PDF.
    if (!row) {
      c.res.status = 404;
      return;
    }
    c.res.status = 200;
    c.res.set_content(PdfBoleto(c.rest, (*row).value("fmb_valor", 0.0)), "application/pdf");
  }, false);
  s.Route("POST", "/api/v1/FinanceiroMovimento/PixCobranca", [&st](Call& c) {
    auto conta = ContaCobravel(st, c, "fmp");
    if (!conta) return;
    // These ids belong to the receivables' own table. The member is also called "fmp_idpk" among
    // the instant charges, but the two tables are separate, which is why paying has a control
    // route for each.
    const int64_t id = st.NextId("financeiro_movimento_pix", "fmp_idpk", 8000);
    const double valor = (*conta)["_valor"].get<double>();
    const std::string txid = "KVCONTA" + std::to_string(id);
    Json row = {{"fmp_idpk", id},
                {"fmp_empresa_idpk", ToInt(c.Param("empresa_idpk"))},
                {"fmp_financeiro_movimento_idpk", ToInt(c.Param("financeiro_movimento_idpk"))},
                {"fmp_financeiro_conta_idpk", ToInt(TextoDe(c.body["fmp_financeiro_conta_idpk"]))},
                {"fmp_status", "Aguardando"},
                {"fmp_valor", valor},
                {"fmp_vencimento", IsoDeBr(TextoDe(c.body["fmp_vencimento"]))},
                {"fmp_descricao", TextoDe(c.body.value("fmp_descricao", Json()))},
                {"fmp_pix_tipo", "C"},
                {"fmp_chave", kChavePix},
                {"fmp_transacao_id", txid},
                {"fmp_hash", PayloadPix(valor, txid)},
                {"fmp_excluido", "N"}};
    st.PutRows("financeiro_movimento_pix", {row});
    PagarDepois([&st, id] { PagarPixConta(st, std::to_string(id)); });
    SandboxServer::Reply(c.res, 200, Registros(row));
  }, true);
  s.RoutePrefix("DELETE", "/api/v1/FinanceiroMovimento/Pix/", [&st](Call& c) {
    // Taken before the row is read, so that the checks and the write form one step against
    // PagarPixConta. Whichever gets the lock first wins: the removal then finds "Liquidado", or
    // the payment finds "S".
    std::lock_guard trava(g_pixConta);
    auto row = st.FindRow("financeiro_movimento_pix", c.rest);
    if (!row || (*row).value("fmp_empresa_idpk", int64_t{0}) != ToInt(c.Param("empresa_idpk")) ||
        (*row).value("fmp_excluido", "N") == "S")
      return SandboxServer::Reply(c.res, 200, Personalizado("Cobrança PIX " + c.rest + " não encontrada."));
    if ((*row).value("fmp_status", "") == "Liquidado")
      return SandboxServer::Reply(c.res, 200, Personalizado("Não é possível remover uma cobrança PIX já liquidada."));
    Json r = *row;
    r["fmp_excluido"] = "S";
    st.PutRows("financeiro_movimento_pix", {r});
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  }, true);
  // {"fmp_idpk": N}: the customer pays a receivable's PIX charge (see PagarPixConta).
  s.RouteControl("/_control/pix-conta/pagar", [&st](Call& c) {
    const std::string erro = PagarPixConta(st, std::to_string(IdDoCorpo(c.body)));
    if (!erro.empty()) return SandboxServer::Reply(c.res, 409, SandboxServer::Envelope("erro", erro));
    SandboxServer::Reply(c.res, 200, SandboxServer::Envelope("sucesso", ""));
  });
  // The charges of the receivables, for tests: boletos and PIX, deleted ones too.
  s.RouteControl("/_control/cobrancas-conta", [&st](Call& c) {
    SandboxServer::Reply(c.res, 200, Json{{"boletos", st.Rows("financeiro_movimento_boleto")},
                                          {"pix", st.Rows("financeiro_movimento_pix")}});
  });
}

}  // namespace

// CRC-16 with start value 0xFFFF and polynomial 0x1021, highest bit first and no final inversion,
// as four uppercase hex digits. The usual test text "123456789" gives "29B1".
std::string Crc16Pix(const std::string& dados) {
  unsigned crc = 0xFFFF;
  for (unsigned char ch : dados) {
    crc ^= static_cast<unsigned>(ch) << 8;
    // Bits shifted above the sixteenth do no harm within a byte, since only bit 0x8000 is tested;
    // the mask afterwards drops them, so the value always prints as four digits.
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
  // The checksum covers everything before it, including its own id and length "6304", which is why
  // those are already at the end of p.
  return p + Crc16Pix(p);
}

// Affects charges made from now on. Threads already waiting keep their delay and still pay, even
// when the demo is switched off. A negative delay becomes 0, which pays at once.
void SetDemoCobrancas(bool ligado, int atrasoMs) {
  g_demoCobrancas = ligado;
  g_atrasoDemoMs = std::max(0, atrasoMs);
}

// The three groups share the server's Store. The handlers hold references to it, so the server
// must outlive every request and every demo payment still waiting.
void RegisterCobrancas(SandboxServer& s) {
  RegistrarPix(s);
  RegistrarNuvem(s);
  RegistrarCobrancasConta(s);
}

}  // namespace kv::sandbox
