/*
 * Registers the HTTP routes that serve and change the stored records: products, customers,
 * companies, users, settings and the tables around them. Most downloads share one path: List reads
 * the query parameters, takes a page from the Store, lets an optional function nest related rows,
 * and answers in the common envelope. The writing routes check the body, merge it over the stored
 * row and put the row back. Handlers hold the server's Store by reference, so it must live as long
 * as the routes do. Many refused requests answer with status 200 and an "erro" envelope, so
 * clients must read the envelope too.
 */
#include "cadastros_routes.h"

#include <httplib.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include "sandbox_server.h"
#include "sandbox_store.h"

namespace kv::sandbox {

namespace {

using Enrich = std::function<void(std::vector<Json>&)>;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which the
// bytes of accented letters can be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Gives strings without their JSON quotes and null as empty text. A number 12 and a string "12"
// both give "12", so ids compare equal whichever way a row stores them.
std::string Text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// The whole text must be a number: "12" gives 12, while "12a", an empty text and a value too large
// for 64 bits give the fallback.
int64_t ToInt(const std::string& s, int64_t fallback = 0) {
  try {
    size_t used = 0;
    int64_t v = std::stoll(s, &used);
    return used == s.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

// A missing column, null and unreadable text all give 0, which the callers treat as "no id".
int64_t IntOf(const Json& row, const std::string& column) {
  if (!row.is_object() || !row.contains(column)) return 0;
  const Json& v = row[column];
  if (v.is_number_integer()) return v.get<int64_t>();
  return ToInt(Text(v));
}

// Reduces a document number to its digits, so "12.345-6" and "123456" compare equal.
std::string Digits(const std::string& s) {
  std::string out;
  for (char c : s)
    if (std::isdigit(static_cast<unsigned char>(c))) out += c;
  return out;
}

void Reply(Call& c, int status, const Json& body) { SandboxServer::Reply(c.res, status, body); }

Json Refusal(const std::string& mensagem) { return SandboxServer::Envelope("erro", mensagem); }

// The mark of a download; false (after answering 400) when it does not read.
bool Since(Call& c, std::optional<int64_t>& since) {
  const std::string mark = c.Param("ultima_alteracao");
  // Without a mark, since stays empty and the call is a full download rather than an error.
  if (mark.empty()) return true;
  since = ParseQueryDate(mark);
  if (since) return true;
  Reply(c, 400, Refusal("Data de última alteração inválida: " + mark));
  return false;
}

// Attaches to each row the rows of `childTable` whose `childColumn` equals the row's `parentColumn`,
// as the array `member` (rows that carry the member already keep it).
void NestArray(Store& st, std::vector<Json>& rows, const std::string& member, const std::string& childTable,
               const std::string& childColumn, const std::string& parentColumn) {
  // The keys of the page are collected first so that a single GroupBy fetches the children of all
  // rows, instead of one query per row.
  std::vector<std::string> keys;
  for (const Json& r : rows)
    if (!r.contains(member)) keys.push_back(Text(r.value(parentColumn, Json())));
  auto groups = st.GroupBy(childTable, childColumn, keys);
  for (Json& r : rows) {
    if (r.contains(member)) continue;
    auto it = groups.find(Text(r.value(parentColumn, Json())));
    // A parent without children gets an empty array, so the member is present in each row.
    r[member] = it == groups.end() ? Json::array() : Json(it->second);
  }
}

// The same with one object: the row of `table` whose `column` equals the row's `parentColumn`.
void NestObject(Store& st, std::vector<Json>& rows, const std::string& member, const std::string& table,
                const std::string& column, const std::string& parentColumn) {
  // Rows that lack the parent column are left out here and again below, since they have no key to
  // look up.
  std::vector<std::string> keys;
  for (const Json& r : rows)
    if (!r.contains(member) && r.contains(parentColumn)) keys.push_back(Text(r[parentColumn]));
  auto groups = st.GroupBy(table, column, keys);
  for (Json& r : rows) {
    if (r.contains(member) || !r.contains(parentColumn)) continue;
    auto it = groups.find(Text(r[parentColumn]));
    // Without a match the member is left out rather than set to null, so later steps test for it
    // with contains. If several rows match, the first is taken.
    if (it != groups.end() && !it->second.empty()) r[member] = it->second.front();
  }
}

// Drops the comma-separated names in fields_remove from the top level of each row; fields inside
// nested members stay. The names "a,b" are cut at position 1, then the search goes on from
// position 2. Erasing a name the row does not have does nothing.
void RemoveFields(const Call& c, std::vector<Json>& rows) {
  std::string list = c.Param("fields_remove");
  if (list.empty()) return;
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    names.push_back(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  for (Json& r : rows)
    for (const auto& n : names) r.erase(n);
}

// Stored file addresses ("/arquivos/<bucket>/<name>") leave as full addresses on this server, as the
// maker's server hands out full picture addresses.
void AbsoluteFileAddresses(Json& v, const std::string& origin) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // rfind with position 0 tests the start of the text alone. The joined text is complete before
    // it is assigned, which matters because s refers to the string inside v.
    if (s.rfind("/arquivos/", 0) == 0) v = origin + s;
  } else if (v.is_structured()) {
    // Goes down through arrays and objects, so addresses in nested rows are changed too.
    for (Json& child : v) AbsoluteFileAddresses(child, origin);
  }
}

// A download answer: the page of `table` the call asks for, with its nested members.
void List(Call& c, Store& st, const std::string& table, std::map<std::string, std::string> equals,
          const Enrich& enrich = {}, bool byCompany = true) {
  std::optional<int64_t> since;
  // Since has already sent the 400 answer when it returns false, so nothing more may be written.
  if (!Since(c, since)) return;
  // A negative or unreadable start counts as 0, the first row.
  const int64_t first = std::max<int64_t>(0, ToInt(c.Param("registro_inicial", "0")));
  // The fallback of -1 marks a missing or unreadable count, which keeps it apart from a request
  // for 0 rows.
  const int64_t count = ToInt(c.Param("qtde_registros", ""), -1);
  size_t total = 0;
  std::vector<Json> rows =
      st.QueryPage(table, byCompany ? ToInt(c.Param("empresa_idpk")) : 0, since, equals, first, count, total);
  // Nesting runs on the page alone, not the whole table. It must come before RemoveFields, because
  // it needs the key columns a client may ask to drop, and because nested members can be dropped
  // as well.
  if (enrich) enrich(rows);
  RemoveFields(c, rows);
  // The address is built from the Host header, so it is the one by which the client reached this
  // server. Without that header the stored addresses go out as they are.
  if (const std::string host = c.req.get_header_value("Host"); !host.empty())
    for (Json& r : rows) AbsoluteFileAddresses(r, "http://" + host);
  Json out = SandboxServer::Envelope("sucesso", "");
  out["registros"] = Json(std::move(rows));
  // The total that QueryPage fills in is sent only when asked for with "s" or "S".
  if (Lower(c.Param("total_registros")) == "s") out["total_registros"] = total;
  Reply(c, 200, out);
}

// Further query keys that filter by a column.
std::map<std::string, std::string> Filters(const Call& c, const std::map<std::string, std::string>& keys) {
  // Maps query keys to columns: with {"uf", "ibp_uf"}, a call with uf=SP filters on ibp_uf equal
  // to SP. A missing or empty parameter adds no filter, so the download is then not narrowed.
  std::map<std::string, std::string> equals;
  for (const auto& [param, column] : keys)
    if (std::string v = c.Param(param); !v.empty()) equals[column] = v;
  return equals;
}

// Registers a GET route that answers with List. Tables that are not kept per company pass
// byCompany as false, and List then queries with company 0.
void Download(SandboxServer& s, const std::string& path, const std::string& table, Enrich enrich = {},
              std::map<std::string, std::string> filters = {}, bool needsToken = true, bool byCompany = true) {
  Store& st = s.store();
  // The table name, function and filters are captured by copy because the handler runs long after
  // this call has returned.
  s.Route("GET", path, [&st, table, enrich, filters, byCompany](Call& c) {
    List(c, st, table, Filters(c, filters), enrich, byCompany);
  }, needsToken);
}

std::string Now() { return FormatAnswerDate(NowSeconds()); }

// ---- Customers ----------------------------------------------------------------------------------

void NestCustomers(Store& st, std::vector<Json>& rows) {
  // The person comes first, since the e-mails, addresses and telephones hang on the person's id,
  // not on the customer's.
  NestObject(st, rows, "pessoa", "pessoa", "pes_idpk", "cli_pessoa_idpk");
  // The nesting helpers work on a list of rows, so the persons are copied out, completed there and
  // put back below.
  std::vector<Json> people;
  for (const Json& r : rows)
    if (r.contains("pessoa")) people.push_back(r["pessoa"]);
  NestArray(st, people, "email", "email", "ema_pessoa_idpk", "pes_idpk");
  NestArray(st, people, "endereco", "endereco", "end_pessoa_idpk", "pes_idpk");
  NestArray(st, people, "telefone", "telefone", "tel_pessoa_idpk", "pes_idpk");
  // The index advances only on rows with a person, the same test that filled the list. That keeps
  // each person with its own customer when some rows have none.
  size_t i = 0;
  for (Json& r : rows)
    if (r.contains("pessoa")) r["pessoa"] = people[i++];
  NestArray(st, rows, "cliente_usuario", "cliente_usuario", "clu_cliente_idpk", "cli_idpk");
}

// The customer of the company holding this document, if any (other than `except`).
std::optional<Json> CustomerByDocument(Store& st, int64_t empresa, const std::string& document, int64_t except = 0) {
  // Both sides are compared by digits alone. A document without digits matches nobody, so any
  // number of customers may go without one.
  const std::string doc = Digits(document);
  if (doc.empty()) return std::nullopt;
  for (const Json& cli : st.Query("cliente", empresa, std::nullopt)) {
    // On a change, the customer being edited is passed over; a new customer uses 0.
    if (IntOf(cli, "cli_idpk") == except) continue;
    auto pes = st.FindRow("pessoa", Text(cli.value("cli_pessoa_idpk", Json())));
    if (pes && Digits(Text(pes->value("pes_cnpj_cpf", Json()))) == doc) {
      // The person goes into the answer so that callers can show its name without a second lookup.
      Json out = cli;
      out["pessoa"] = *pes;
      return out;
    }
  }
  return std::nullopt;
}

// Writes a customer body: the person, its e-mails, addresses and telephones (ids given by the server
// where the body has none) and the customer row; returns the customer row written.
Json SaveCustomer(Store& st, const Json& body, int64_t empresa, int64_t cliId, std::optional<Json> previous) {
  // The body must have passed CheckCustomer, since body["pessoa"] is read here without a test.
  // Rows are written in the order person, contact rows, customer, and the later ones carry the
  // person's id.
  const Json& pessoaIn = body["pessoa"];
  int64_t pesId = IntOf(pessoaIn, "pes_idpk");
  // For an existing customer the stored link decides the person, and an id in the body is ignored.
  if (previous) pesId = IntOf(*previous, "cli_pessoa_idpk");
  if (pesId <= 0) pesId = st.NextId("pessoa", "pes_idpk", 1000);
  // Starting from the stored row keeps the fields that the body does not send.
  Json pessoa = previous ? st.FindRow("pessoa", std::to_string(pesId)).value_or(Json::object()) : Json::object();
  // Arrays are skipped because they are the contact lists, which have tables of their own.
  for (auto it = pessoaIn.begin(); it != pessoaIn.end(); ++it)
    if (!it.value().is_array()) pessoa[it.key()] = it.value();
  // The id and company are set after the merge, so values sent in the body cannot replace them.
  pessoa["pes_idpk"] = pesId;
  pessoa["pes_empresa_idpk"] = empresa;
  pessoa["pes_cnpj_cpf"] = Digits(Text(pessoa.value("pes_cnpj_cpf", Json())));
  st.PutRows("pessoa", {pessoa});

  struct Child {
    const char* member;
    const char* table;
    const char* prefix;
  };
  // The prefix builds the column names: "ema" gives ema_idpk, ema_pessoa_idpk and
  // ema_empresa_idpk.
  for (const Child& ch : {Child{"email", "email", "ema"}, Child{"endereco", "endereco", "end"},
                          Child{"telefone", "telefone", "tel"}}) {
    const std::string key = std::string(ch.prefix) + "_idpk";
    const std::string owner = std::string(ch.prefix) + "_pessoa_idpk";
    // The body lists every row of the person: rows it leaves out are gone.
    std::set<std::string> kept;
    std::vector<Json> out;
    // A body without this list is handled like one with an empty list: nothing is kept, so the
    // person's stored rows in that table are erased below.
    if (pessoaIn.contains(ch.member) && pessoaIn[ch.member].is_array()) {
      for (Json row : pessoaIn[ch.member]) {
        if (!row.is_object()) continue;
        // A row without a positive id is new and receives one; a row with an id replaces the
        // stored row of that id.
        if (IntOf(row, key) <= 0) row[key] = st.NextId(ch.table, key, 1000);
        row[owner] = pesId;
        row[std::string(ch.prefix) + "_empresa_idpk"] = empresa;
        // Ids are kept as text so that a number in the body matches the same id stored as a
        // string.
        kept.insert(Text(row[key]));
        out.push_back(std::move(row));
      }
    }
    for (const Json& old : st.Query(ch.table, 0, std::nullopt, {{owner, std::to_string(pesId)}}))
      if (!kept.count(Text(old.value(key, Json())))) st.EraseRow(ch.table, Text(old[key]));
    if (!out.empty()) st.PutRows(ch.table, out);
  }

  Json cliente = previous ? *previous : Json::object();
  // The person lives in its own table, so a nested copy must not be stored in the customer row as
  // well.
  cliente.erase("pessoa");
  for (auto it = body.begin(); it != body.end(); ++it)
    if (it.key() != "pessoa") cliente[it.key()] = it.value();
  // As with the person, the keys are set last so that the body cannot change them.
  cliente["cli_idpk"] = cliId;
  cliente["cli_empresa_idpk"] = empresa;
  cliente["cli_pessoa_idpk"] = pesId;
  st.PutRows("cliente", {cliente});
  return cliente;
}

// The refusal of a customer body, empty when it is acceptable.
std::string CheckCustomer(Store& st, const Json& body, int64_t empresa, int64_t cliId) {
  // The later lines here, and SaveCustomer after them, rely on pessoa being an object, so this
  // test stands first.
  if (!body.is_object() || !body.contains("pessoa") || !body["pessoa"].is_object())
    return "Dados do cliente inválidos: pessoa não informada.";
  const Json& p = body["pessoa"];
  if (Text(p.value("pes_nome_razaosocial", Json())).empty()) return "Informe o nome ou a razão social do cliente.";
  const std::string doc = Text(p.value("pes_cnpj_cpf", Json()));
  // Passing cliId lets a customer keep its own document on a change. A new customer passes 0 and
  // is compared with all the customers of the company.
  if (auto other = CustomerByDocument(st, empresa, doc, cliId))
    return "Já existe um cliente cadastrado com o CPF/CNPJ " + Digits(doc) + " (código " +
           std::to_string(IntOf(*other, "cli_idpk")) + ").";
  return {};
}

void RegisterCustomers(SandboxServer& s) {
  Store& st = s.store();
  auto nest = [&st](std::vector<Json>& rows) { NestCustomers(st, rows); };
  s.Route("GET", "/api/v1/Cliente/Cliente", [&st, nest](Call& c) { List(c, st, "cliente", {}, nest); }, true);
  // The rest of the path is the customer id: a path ending in /Cliente/1001 filters on cli_idpk
  // equal to 1001. The answer is still a list, empty when there is no such customer.
  s.RoutePrefix("GET", "/api/v1/Cliente/Cliente/", [&st, nest](Call& c) {
    List(c, st, "cliente", {{"cli_idpk", c.rest}}, nest);
  }, true);
  s.Route("POST", "/api/v1/Cliente/Cliente", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    if (empresa <= 0) return Reply(c, 400, Refusal("Empresa não informada."));
    // A body that breaks a rule is answered with status 200 and "erro", while a missing company
    // gives 400.
    if (std::string erro = CheckCustomer(st, c.body, empresa, 0); !erro.empty()) return Reply(c, 200, Refusal(erro));
    const int64_t id = st.NextId("cliente", "cli_idpk", 1000);
    Json cli = SaveCustomer(st, c.body, empresa, id, std::nullopt);
    Json out = SandboxServer::Envelope("sucesso", "Cliente cadastrado com sucesso.");
    // Returns the new ids so that the client can link its own record to them.
    out["registros"] = Json::array({{{"cli_idpk", id}, {"cli_pessoa_idpk", cli["cli_pessoa_idpk"]}}});
    Reply(c, 201, out);
  }, true);
  s.RoutePrefix("PUT", "/api/v1/Cliente/Cliente/", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    auto previous = st.FindRow("cliente", c.rest);
    // A customer of another company gets the same 404 as one that does not exist.
    if (!previous || IntOf(*previous, "cli_empresa_idpk") != empresa)
      return Reply(c, 404, Refusal("Cliente não encontrado."));
    const int64_t id = IntOf(*previous, "cli_idpk");
    if (std::string erro = CheckCustomer(st, c.body, empresa, id); !erro.empty()) return Reply(c, 200, Refusal(erro));
    // The stored row goes along as previous, which makes SaveCustomer merge over it and keep the
    // same person.
    SaveCustomer(st, c.body, empresa, id, previous);
    Json out = SandboxServer::Envelope("sucesso", "Cliente alterado com sucesso.");
    out["registros"] = Json::array({{{"cli_idpk", id}}});
    Reply(c, 200, out);
  }, true);
  s.RoutePrefix("DELETE", "/api/v1/Cliente/Cliente/", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    auto previous = st.FindRow("cliente", c.rest);
    if (!previous || IntOf(*previous, "cli_empresa_idpk") != empresa)
      return Reply(c, 404, Refusal("Cliente não encontrado."));
    // Just the customer row is passed on here; the person and its contact rows are not touched by
    // this route.
    st.DeleteRow("cliente", c.rest, empresa);
    Reply(c, 200, SandboxServer::Envelope("sucesso", "Cliente excluído com sucesso."));
  }, true);
  s.Route("GET", "/api/v1/Cliente/DocumentoExiste", [&st](Call& c) {
    auto cli = CustomerByDocument(st, ToInt(c.Param("empresa_idpk")), c.Param("documento"));
    // Finding nobody is a normal outcome of this check, yet it is reported as "erro" with status
    // 200, and the client tells the cases apart by the envelope.
    if (!cli) return Reply(c, 200, Refusal("Nenhum cliente cadastrado com este documento."));
    Json out = SandboxServer::Envelope("sucesso", "Documento já cadastrado.");
    // The ids leave as text here, unlike in the answer to a new customer, where cli_idpk is a
    // number.
    out["idpk"] = Text((*cli)["cli_idpk"]);
    out["pessoa"] = {{"pes_idpk", Text((*cli)["pessoa"].value("pes_idpk", Json()))},
                     {"pes_nome_razaosocial", (*cli)["pessoa"].value("pes_nome_razaosocial", Json(""))}};
    Reply(c, 200, out);
  }, true);
}

// ---- Company ------------------------------------------------------------------------------------

void RegisterCompany(SandboxServer& s) {
  Store& st = s.store();
  s.Route("GET", "/api/v1/Empresa/Empresa", [&st](Call& c) {
    // The company is itself the row wanted, so the empresa_idpk parameter also filters on the
    // table's own key.
    List(c, st, "empresa", {{"emp_idpk", c.Param("empresa_idpk")}}, [&st](std::vector<Json>& rows) {
      NestObject(st, rows, "empresa_ramo_atividade", "empresa_ramo_atividade", "era_idpk", "emp_ramoatividade_idpk");
      NestObject(st, rows, "empresa_slug", "empresa_slug", "ems_empresa_idpk", "emp_idpk");
    });
  }, true);
  s.RoutePrefix("PUT", "/api/v1/Empresa/Empresa/", [&st](Call& c) {
    auto emp = st.FindRow("empresa", c.rest);
    // The id in the path has to be the company of the call, so one company cannot change another's
    // row through this route.
    if (!emp || c.rest != c.Param("empresa_idpk")) return Reply(c, 404, Refusal("Empresa não encontrada."));
    if (!c.body.is_object()) return Reply(c, 400, Refusal("Dados da empresa inválidos."));
    // Both CSC fields are required in each change, even when the stored company already has them.
    if (Text(c.body.value("emp_certificado_csc", Json())).empty() ||
        Text(c.body.value("emp_certificado_csc_id", Json())).empty())
      return Reply(c, 200, Refusal("Informe o CSC e o identificador do CSC."));
    Json row = *emp;
    // Top-level fields of the body replace the stored ones whole, and fields not sent keep their
    // value.
    for (auto it = c.body.begin(); it != c.body.end(); ++it) row[it.key()] = it.value();
    st.PutRows("empresa", {row});
    Reply(c, 200, SandboxServer::Envelope("sucesso", "Empresa alterada com sucesso."));
  }, true);
  s.Route("PUT", "/api/v1/Empresa/Certificado", [&st](Call& c) {
    auto emp = st.FindRow("empresa", c.Param("empresa_idpk"));
    if (!emp) return Reply(c, 404, Refusal("Empresa não encontrada."));
    const Json& b = c.body;
    if (!b.is_object() || Text(b.value("certificado_base64", Json())).empty())
      return Reply(c, 200, Refusal("Certificado digital não informado."));
    // Works on a copy of the full row, so that saving the certificate keeps the other company
    // fields.
    Json row = *emp;
    row["emp_certificado"] = b["certificado_base64"];
    // A certificate sent without a password stores an empty text, so the password of the previous
    // certificate does not remain.
    row["emp_certificado_senha"] = b.value("certificado_senha", Json(""));
    st.PutRows("empresa", {row});
    Reply(c, 200, SandboxServer::Envelope("sucesso", "Certificado atualizado com sucesso."));
  }, true);
}

// ---- Settings and personalisation ---------------------------------------------------------------

// The filter forms the settings download sends: "(col=value)" and "(col is null)" joined by "or".
std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> ParseWhere(const std::string& where) {
  // Each term is a column with a value, or with nothing for "is null". The filter "(a=7) or (b is
  // null)" gives the pairs a with "7" and b with none. Text that does not fit these forms gives
  // nullopt, and the caller answers 400.
  std::vector<std::pair<std::string, std::optional<std::string>>> terms;
  // The third group takes part only in the "=" form, which is how the two forms are told apart
  // below. Values can be digits only.
  static const std::regex term(R"(\s*\(\s*([a-z_]+)\s*(=\s*([0-9]+)|\s+is\s+null)\s*\)\s*)", std::regex::icase);
  static const std::regex sep(R"(\s*or\s*)", std::regex::icase);
  std::string rest = where;
  while (!rest.empty()) {
    std::smatch m;
    // match_continuous ties the match to the start of the remaining text; otherwise the search
    // would jump over unknown text and ignore part of the filter.
    if (!std::regex_search(rest, m, term, std::regex_constants::match_continuous)) return std::nullopt;
    // The term is copied out before rest changes, because the match points into that string.
    terms.emplace_back(Lower(m[1]), m[3].matched ? std::optional<std::string>(m[3]) : std::nullopt);
    rest = m.suffix();
    if (rest.empty()) break;
    std::smatch o;
    if (!std::regex_search(rest, o, sep, std::regex_constants::match_continuous)) return std::nullopt;
    rest = o.suffix();
  }
  if (terms.empty()) return std::nullopt;
  return terms;
}

void RegisterSettings(SandboxServer& s) {
  Store& st = s.store();
  s.Route("GET", "/api/v1/SistemaIntegrado/Parametro", [&st](Call& c) {
    std::optional<int64_t> since;
    if (!Since(c, since)) return;
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    std::vector<Json> rows = st.Query("sistema_integrado_parametro", empresa, since);
    // Without a filter all the company's rows since the mark are returned.
    if (std::string where = c.Param("where"); !where.empty()) {
      auto terms = ParseWhere(where);
      if (!terms) return Reply(c, 400, Refusal("Filtro inválido: " + where));
      std::vector<Json> kept;
      for (const Json& r : rows) {
        // The terms are joined by "or", so the first one that holds is enough. Leaving the loop
        // there keeps a row from being added twice.
        for (const auto& [col, value] : *terms) {
          // A missing column, null and empty text all count as null, since stored rows may lack
          // the column altogether.
          const bool isNull = !r.contains(col) || r[col].is_null() || Text(r[col]).empty();
          if (value ? (!isNull && Text(r[col]) == *value) : isNull) {
            kept.push_back(r);
            break;
          }
        }
      }
      rows = std::move(kept);
    }
    // The text is lowered first because the pattern below accepts lower case alone. It allows one
    // column with an optional asc or desc, and ascending is the default.
    if (std::string order = Lower(c.Param("orderby")); !order.empty()) {
      std::smatch m;
      static const std::regex form(R"(^\s*([a-z_]+)(\s+(asc|desc))?\s*$)");
      if (!std::regex_match(order, m, form)) return Reply(c, 400, Refusal("Ordenação inválida: " + order));
      const std::string col = m[1];
      const bool desc = m[3] == "desc";
      // Nulls last in either direction.
      std::stable_sort(rows.begin(), rows.end(), [&](const Json& a, const Json& b) {
        const bool an = !a.contains(col) || a[col].is_null(), bn = !b.contains(col) || b[col].is_null();
        // When exactly one side is null, the one with a value goes first, whatever the direction.
        if (an != bn) return bn;
        // Two nulls count as equal, which std::stable_sort needs for a consistent order and which
        // keeps them in their stored sequence.
        if (an) return false;
        // Compares whole numbers rather than text, so 9 sorts before 10.
        return desc ? IntOf(a, col) > IntOf(b, col) : IntOf(a, col) < IntOf(b, col);
      });
    }
    Json out = SandboxServer::Envelope("sucesso", "");
    out["registros"] = Json(rows);
    Reply(c, 200, out);
  }, true);
  s.Route("POST", "/api/v1/SistemaIntegrado/Parametro", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    if (empresa <= 0) return Reply(c, 400, Refusal("Empresa não informada."));
    if (!c.body.is_object() || !c.body.contains("sip_dados") || !c.body["sip_dados"].is_array())
      return Reply(c, 200, Refusal("Parâmetros inválidos: sip_dados deve ser uma lista."));
    // Settings are kept per device. A call without a device addresses the company's general row,
    // the one whose device is missing or null.
    const std::string device = c.Param("dispositivo_idpk");
    Json row;
    for (const Json& r : st.Query("sistema_integrado_parametro", empresa, std::nullopt)) {
      const bool sameDevice = device.empty() ? !r.contains("sip_dispositivo_idpk") || r["sip_dispositivo_idpk"].is_null()
                                             : Text(r.value("sip_dispositivo_idpk", Json())) == device;
      // The loop does not stop at a match, so with several matching rows the last one is updated.
      if (sameDevice) row = r;
    }
    if (row.is_null()) {
      // The first save for this device creates the row, and later saves find it again by company
      // and device.
      row = {{"sip_idpk", st.NextId("sistema_integrado_parametro", "sip_idpk", 1)},
             {"sip_empresa_idpk", empresa},
             {"sip_dispositivo_sistema_integrado_idpk", ToInt(c.Param("sistema_integrado_idpk"))},
             {"sip_dispositivo_idpk", device.empty() ? Json() : Json(ToInt(device))}};
    }
    // The list is replaced whole, not merged, so a client must send all the settings it wants to
    // keep.
    row["sip_dados"] = c.body["sip_dados"];
    row["sip_ultima_alteracao"] = Now();
    st.PutRows("sistema_integrado_parametro", {row});
    Json out = SandboxServer::Envelope("sucesso", "Parâmetros salvos com sucesso.");
    out["sip_idpk"] = row["sip_idpk"];
    Reply(c, 200, out);
  }, true);
  // A fixed answer that does not use the store, registered with false as the last argument, unlike
  // the other settings routes.
  s.Route("GET", "/api/v1/SistemaIntegrado/Consultar", [](Call& c) {
    Json out = SandboxServer::Envelope("sucesso", "");
    out["registros"] = Json::array({{{"sii_idpk", 517341123}, {"sii_descricao", "Korvessa Local"}, {"sii_sql_atualizacao", ""}}});
    Reply(c, 200, out);
  }, false);

  Download(s, "/api/v1/Personalizacao/Consultar", "personalizacao");
  s.Route("POST", "/api/v1/Personalizacao/Inserir", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    const Json& b = c.body;
    if (!b.is_object() || Text(b.value("per_idpk", Json())).empty() || Text(b.value("per_referencia", Json())).empty())
      return Reply(c, 200, Refusal("Informe o identificador e a referência da personalização."));
    // The client chooses the id, so an id already in use is refused instead of overwritten. The
    // lookup is by id alone and does not consider the company.
    if (st.FindRow("personalizacao", Text(b["per_idpk"])))
      return Reply(c, 200, Refusal("Personalização já cadastrada: " + Text(b["per_idpk"])));
    // Company, user and dates come from the call and the clock; values for them in the body are
    // not read.
    Json row = {{"per_idpk", b["per_idpk"]},       {"per_empresa_idpk", empresa},
                {"per_usuario_idpk", c.usuario},  {"per_data_insercao", Now()},
                {"per_referencia", b["per_referencia"]}, {"per_valor", b.value("per_valor", Json())},
                {"per_ultima_alteracao", Now()}};
    st.PutRows("personalizacao", {row});
    Reply(c, 200, SandboxServer::Envelope("sucesso", "Personalização cadastrada com sucesso."));
  }, true);
  s.RoutePrefix("PUT", "/api/v1/Personalizacao/Alterar/", [&st](Call& c) {
    auto row = st.FindRow("personalizacao", c.rest);
    // An entry of another company is reported as not found.
    if (!row || IntOf(*row, "per_empresa_idpk") != ToInt(c.Param("empresa_idpk")))
      return Reply(c, 200, Refusal("Personalização não encontrada: " + c.rest));
    if (!c.body.is_object()) return Reply(c, 400, Refusal("Dados inválidos."));
    // The reference and the value are the two fields a client can change here; a field missing
    // from the body keeps its stored value.
    if (c.body.contains("per_referencia")) (*row)["per_referencia"] = c.body["per_referencia"];
    if (c.body.contains("per_valor")) (*row)["per_valor"] = c.body["per_valor"];
    (*row)["per_ultima_alteracao"] = Now();
    st.PutRows("personalizacao", {*row});
    Reply(c, 200, SandboxServer::Envelope("sucesso", "Personalização alterada com sucesso."));
  }, true);
}

// ---- Users --------------------------------------------------------------------------------------

void NestUsers(Store& st, std::vector<Json>& rows, int64_t empresa, bool withPermissions) {
  NestObject(st, rows, "usuario", "usuario", "usu_idpk", "use_usuario_idpk");
  // The user's usu_senha is removed before anything is answered. Both user downloads pass through
  // here, so neither sends it.
  for (Json& r : rows)
    if (r.contains("usuario")) r["usuario"].erase("usu_senha");
  if (!withPermissions) return;
  for (Json& r : rows) {
    // Permissions belong to the user type, not to the user, so they are looked up by the type in
    // the link row. Just the first matching row is attached.
    for (const Json& p : st.Query("usuario_tipo_permissao", empresa, std::nullopt,
                                  {{"upp_usuario_tipo_idpk", Text(r.value("use_usuario_tipo_idpk", Json()))}})) {
      r["usuario_tipo_permissao"] = p;
      break;
    }
  }
}

void RegisterUsers(SandboxServer& s) {
  Store& st = s.store();
  s.Route("GET", "/api/v1/Usuario/Usuario", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    List(c, st, "usuario_empresa", {}, [&st, empresa](std::vector<Json>& rows) { NestUsers(st, rows, empresa, true); });
  }, true);
  s.Route("GET", "/api/v1/Usuario/Vendedor", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    // The same rows as the Usuario route, but without permissions, which saves one query per row.
    List(c, st, "usuario_empresa", {}, [&st, empresa](std::vector<Json>& rows) { NestUsers(st, rows, empresa, false); });
  }, true);
  s.Route("GET", "/api/v1/UsuarioTipo/Permissoes", [&st](Call& c) {
    const int64_t empresa = ToInt(c.Param("empresa_idpk"));
    const std::string usuario = c.Param("usuario_idpk");
    // Goes from the user to its link with the company, and from the link's user type to the
    // permissions. The first permission row found is answered at once.
    for (const Json& link : st.Query("usuario_empresa", empresa, std::nullopt, {{"use_usuario_idpk", usuario}})) {
      for (const Json& p : st.Query("usuario_tipo_permissao", empresa, std::nullopt,
                                    {{"upp_usuario_tipo_idpk", Text(link.value("use_usuario_tipo_idpk", Json()))}})) {
        Json out = SandboxServer::Envelope("sucesso", "");
        out["usuario_tipo_permissao"] = p;
        return Reply(c, 200, out);
      }
    }
    // Reached when the user has no link with the company or when no linked type has permissions.
    Reply(c, 200, Refusal("Permissões do usuário não encontradas."));
  }, true);
}

}  // namespace

// Each Download line ties a path to a table. Where they are written out, the last two arguments
// are needsToken and byCompany, in that order.
void RegisterCadastros(SandboxServer& s) {
  Store& st = s.store();
  Download(s, "/api/v1/Produto/Produto", "produto", [&st](std::vector<Json>& rows) {
    NestArray(st, rows, "produto_pacote_barra", "produto_pacote_barra", "pcb_produto_idpk", "pro_idpk");
    NestArray(st, rows, "produto_composicao", "produto_composicao", "prc_produto_pai_idpk", "pro_idpk");
    NestObject(st, rows, "produto_unidade", "produto_unidade", "pru_idpk", "pro_produto_unidade_idpk");
    NestArray(st, rows, "produto_foto", "produto_foto", "prf_produto_idpk", "pro_idpk");
  });
  // Cities are common to all companies and can be fetched without a token.
  Download(s, "/api/v1/Cidade/Cidade", "cidade", {}, {}, false, false);
  Download(s, "/api/v1/ProdutoPacoteBarra/ProdutoPacoteBarra", "produto_pacote_barra");
  Download(s, "/api/v1/CondicaoPagamento/Consultar", "condicao_pagamento");
  Download(s, "/api/v1/ProdutoEstoque/Consultar", "produto_estoque");
  Download(s, "/api/v1/FinanceiroCategoria/FinanceiroCategoria", "financeiro_categoria");
  Download(s, "/api/v1/FinanceiroConta/FinanceiroConta", "financeiro_conta", [&st](std::vector<Json>& rows) {
    NestObject(st, rows, "fintech", "financeiro_conta_ziridov", "fcp_financeiro_conta_idpk", "fco_idpk");
    NestObject(st, rows, "banco", "financeiro_conta_banco", "fcb_financeiro_conta_idpk", "fco_idpk");
    for (Json& r : rows) {
      // Accounts without a bank part stay as they are. This loop has to follow the nesting above,
      // which creates the member it tests.
      if (!r.contains("banco") || !r["banco"].is_object()) continue;
      Json& banco = r["banco"];
      auto bank = st.FindRow("financeiro_banco", Text(banco.value("fcb_financeiro_banco_idpk", Json())));
      if (!bank) continue;
      banco["banco"] = *bank;
      // The bank's own settings under its number, as the charge issuers read them.
      const std::string numero = Text(banco.value("fcb_financeiro_banco_numero", Json()));
      // The key is the bank number itself: with the number "999", the member "999" holds an object
      // with fba_idpk.
      if (!numero.empty()) banco[numero] = Json{{"fba_idpk", (*bank)["fba_idpk"]}};
    }
  });
  Download(s, "/api/v1/FinanceiroConta/SmartPos", "financeiro_banco_pos");
  Download(s, "/api/v1/FinanceiroBanco/FinanceiroBanco", "financeiro_banco", {}, {}, true, false);
  Download(s, "/api/v1/FormaPagamento/FormaPagamento", "forma_pagamento");
  // The rows are shared by all companies, and the uf parameter narrows them to one state through
  // ibp_uf.
  Download(s, "/api/v1/IBPT/Consultar", "ibpt", [&st](std::vector<Json>& rows) {
    NestObject(st, rows, "atualizacao", "ibpt_atualizacao", "iba_idpk", "ibp_ibpt_atualizacao_idpk");
  }, {{"uf", "ibp_uf"}}, true, false);
  Download(s, "/api/v1/ProdutoNcm/ProdutoNcm", "produto_ncm", {}, {}, true, false);
  Download(s, "/api/v1/ProdutoOrigem/ProdutoOrigem", "produto_origem", {}, {}, true, false);
  Download(s, "/api/v1/ProdutoUnidade/ProdutoUnidade", "produto_unidade", {}, {}, true, false);
  Download(s, "/api/v1/Produto/TabelaAnp", "produto_anp", {}, {}, true, false);
  Download(s, "/api/v1/ProdutoAdicional/Consultar", "produto_adicional");
  Download(s, "/api/v1/ProdutoAdicional/Item", "produto_adicional_item");
  Download(s, "/api/v1/RegraFiscal/RegraFiscal", "regra_fiscal", [&st](std::vector<Json>& rows) {
    // The seven child tables follow one naming pattern, so the prefix gives the link column: "rip"
    // makes rip_regra_fiscal_idpk. Each list is nested under the name of its table, and a new
    // child table needs just another pair here.
    for (const auto& [table, prefix] : std::vector<std::pair<std::string, std::string>>{
             {"regra_fiscal_ipi", "rip"}, {"regra_fiscal_icms", "ric"}, {"regra_fiscal_informacoes", "rin"},
             {"regra_fiscal_pis", "rpi"}, {"regra_fiscal_cofins", "rco"}, {"regra_fiscal_is", "rfi"},
             {"regra_fiscal_ibscbs", "rib"}})
      NestArray(st, rows, table, table, prefix + "_regra_fiscal_idpk", "ref_idpk");
  });
  Download(s, "/api/v1/NotaFiscalRegraPreenchimento/Consultar", "nota_fiscal_regra_preenchimento");
  // The tipo parameter filters on sef_tipo; without it, sequences of all types are returned.
  Download(s, "/api/v1/SequenciaFiscal/SequencialDispositivoNativoIntegrado", "sequencia_fiscal", {},
           {{"tipo", "sef_tipo"}});
  Download(s, "/api/v1/FiscalTabelaPreco/Consultar", "fiscal_tabela_preco", [&st](std::vector<Json>& rows) {
    NestArray(st, rows, "produtos", "fiscal_tabela_preco_produto", "tpp_fiscal_tabela_preco_idpk", "ftp_idpk");
  });
  Download(s, "/api/v1/TabelaPreco/Consultar", "tabela_preco", [&st](std::vector<Json>& rows) {
    NestArray(st, rows, "tabela_preco_excecao", "tabela_preco_excecao", "tpe_tabela_preco_idpk", "tap_idpk");
  });
  RegisterUsers(s);
  RegisterCustomers(s);
  RegisterCompany(s);
  RegisterSettings(s);
}

}  // namespace kv::sandbox
