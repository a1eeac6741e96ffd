/*
 * Answers three GET lookups from fixed tables held in memory. Each handler cuts its key from the
 * path, reduces or checks it to bare digits, finds it in its service's map and sends the stored
 * JSON as it stands, or that service's own refusal. The maps are built on first use and only read
 * afterwards, so requests share them without a lock. RegisterConsultas has to run once on the
 * server before these paths can answer.
 */
#include "consultas_routes.h"

#include <httplib.h>

#include <map>
#include <string>

#include "sandbox_server.h"

namespace kv::sandbox {

namespace {

// Drops everything but the ASCII digits, so "58307164/..." and "58.307.164..." compare alike. The
// result may be empty or of any length; callers rely on the map lookup or a size check to refuse
// it.
std::string Digits(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// The part of the path between the prefix and the next slash.
std::string Key(const std::string& rest) {
  // Without a slash, find gives npos and substr returns the whole text; "01310100/json/" gives
  // "01310100". A CNPJ must therefore come without its own slash, or it is cut there.
  const auto slash = rest.find('/');
  return rest.substr(0, slash);
}

// Sends compact JSON in UTF-8. The replace handler puts a substitute character in place of invalid
// UTF-8, where the default dump would throw out of the handler.
void Answer(Call& c, int status, const Json& body) {
  c.res.status = status;
  c.res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

// Keyed by the eight bare digits, while the "cep" member carries the hyphen. A new entry needs
// both forms.
const std::map<std::string, Json>& Ceps() {
  static const std::map<std::string, Json> ceps = {
      {"01310100", {{"cep", "01310-100"}, {"logradouro", "Avenida Paulista"}, {"complemento", "de 612 a 1510 - lado par"},
                    {"bairro", "Bela Vista"}, {"localidade", "São Paulo"}, {"uf", "SP"}, {"ibge", "3550308"}}},
      {"13015904", {{"cep", "13015-904"}, {"logradouro", "Rua Barão de Jaguara"}, {"complemento", ""},
                    {"bairro", "Centro"}, {"localidade", "Campinas"}, {"uf", "SP"}, {"ibge", "3509502"}}},
      {"11010900", {{"cep", "11010-900"}, {"logradouro", "Praça Mauá"}, {"complemento", ""}, {"bairro", "Centro"},
                    {"localidade", "Santos"}, {"uf", "SP"}, {"ibge", "3548500"}}},
      // A postal code of a whole town: no street.
      {"07000000", {{"cep", "07000-000"}, {"logradouro", ""}, {"complemento", ""}, {"bairro", ""},
                    {"localidade", "Guarulhos"}, {"uf", "SP"}, {"ibge", "3518800"}}},
  };
  return ceps;
}

// Companies of the first registry service (its nested form).
const std::map<std::string, Json>& EmpresasPrimeiro() {
  // In this form the postal code is bare digits, the telephone is split into area code and number,
  // and the city code is a number. Only the second partner has the id 49 named in
  // "qualificacao_do_responsavel", so a reader that simply takes the first partner gets another
  // name.
  static const std::map<std::string, Json> empresas = {
      {"11222333000181",
       {{"razao_social", "EMPRESA TESTE LTDA"},
        {"qualificacao_do_responsavel", {{"id", 49}, {"descricao", "Sócio-Administrador"}}},
        {"simples", {{"simples", "Sim"}}},
        {"socios",
         Json::array({{{"nome", "MARIA DA SILVA"}, {"qualificacao_socio", {{"id", 22}}}},
                      {{"nome", "JOÃO PEREIRA"}, {"qualificacao_socio", {{"id", 49}}}},
                      {{"nome", "ANA SOUZA"}, {"qualificacao_socio", {{"id", 22}}}}})},
        {"estabelecimento",
         {{"nome_fantasia", "TESTE MODAS"},
          {"logradouro", "AVENIDA PAULISTA"},
          {"numero", "1000"},
          {"complemento", "ANDAR 5"},
          {"cep", "01310100"},
          {"bairro", "BELA VISTA"},
          {"email", "contato@testemodas.com.br"},
          {"ddd1", "11"},
          {"telefone1", "33334444"},
          {"cidade", {{"ibge_id", 3550308}, {"nome", "São Paulo"}}},
          {"inscricoes_estaduais", Json::array({{{"inscricao_estadual", "110.042.490.114"}}})}}}}},
  };
  return empresas;
}

// Companies of the second registry service (its flat form). It also knows those the first does not.
const std::map<std::string, Json>& EmpresasSegundo() {
  // Here the postal code and telephone are punctuated and a partner's code is the start of a text,
  // as in "49-Sócio-Administrador". The last two companies are missing from the first map, so a
  // lookup there gives 404 and one here succeeds; the last has an empty partner list.
  static const std::map<std::string, Json> empresas = {
      {"11222333000181",
       {{"razao_social", "EMPRESA TESTE LTDA"}, {"fantasia", "TESTE MODAS"}, {"logradouro", "AVENIDA PAULISTA"},
        {"numero", "1000"}, {"complemento", "ANDAR 5"}, {"cep", "01.310-100"}, {"bairro", "BELA VISTA"},
        {"email", "contato@testemodas.com.br"}, {"telefone", "(11) 3333-4444"}, {"municipio", "SAO PAULO"},
        {"uf", "SP"},
        {"qsa", Json::array({{{"nome", "MARIA DA SILVA"}, {"qual", "22-Sócio"}},
                             {{"nome", "JOÃO PEREIRA"}, {"qual", "49-Sócio-Administrador"}}})}}},
      {"58307164000146",
       {{"razao_social", "MERCADINHO CAMPINEIRO LTDA"}, {"fantasia", "MERCADINHO DO CENTRO"},
        {"logradouro", "RUA BARAO DE JAGUARA"}, {"numero", "55"}, {"complemento", ""}, {"cep", "13.015-904"},
        {"bairro", "CENTRO"}, {"email", "compras@mercadinho.com.br"}, {"telefone", "(19) 3232-1010"},
        {"municipio", "CAMPINAS"}, {"uf", "SP"},
        {"qsa", Json::array({{{"nome", "CARLOS LIMA"}, {"qual", "49-Sócio-Administrador"}}})}}},
      // A mobile as the service writes it: 15 characters with its punctuation.
      {"45678901000175",
       {{"razao_social", "PADARIA BOM DIA LTDA"}, {"fantasia", "PADARIA BOM DIA"}, {"logradouro", "RUA DAS FLORES"},
        {"numero", "12"}, {"complemento", ""}, {"cep", "01.310-100"}, {"bairro", "BELA VISTA"},
        {"email", "contato@padariabomdia.com.br"}, {"telefone", "(11) 98765-4321"}, {"municipio", "SAO PAULO"},
        {"uf", "SP"}, {"qsa", Json::array()}}},
  };
  return empresas;
}

}  // namespace

void RegisterConsultas(SandboxServer& s) {
  s.RoutePrefix("GET", "/ws/", [](Call& c) {
    const std::string cep = Key(c.rest);
    // Both tests are needed: "01310-100" fails on its nine characters, and "0131010a" has eight
    // but loses one in Digits. The body matches that of an unknown code, so only the status tells
    // the two apart.
    if (cep.size() != 8 || Digits(cep) != cep) return Answer(c, 400, Json{{"erro", "true"}});
    auto it = Ceps().find(cep);
    if (it == Ceps().end()) return Answer(c, 200, Json{{"erro", "true"}});
    Answer(c, 200, it->second);
  }, false);
  s.RoutePrefix("GET", "/cnpj/", [](Call& c) {
    // The length is not checked: a short or empty key is just not found and gets the 404.
    auto it = EmpresasPrimeiro().find(Digits(Key(c.rest)));
    if (it == EmpresasPrimeiro().end()) return Answer(c, 404, Json{{"status", 404}, {"titulo", "Não encontrado"}});
    Answer(c, 200, it->second);
  }, false);
  s.RoutePrefix("GET", "/v1/cnpj/", [](Call& c) {
    const std::string cnpj = Digits(Key(c.rest));
    // Tested before the lookup, so this number gets the refusal whatever the map holds. No
    // requests are counted, which makes the answer repeatable.
    if (cnpj == "99999999000191")
      return Answer(c, 429, Json{{"status", "ERROR"},
                                 {"message", "Você excedeu o limite de 3 consultas por minuto. Aguarde um minuto e após, "
                                             "tente novamente."}});
    auto it = EmpresasSegundo().find(cnpj);
    if (it == EmpresasSegundo().end()) return Answer(c, 404, Json{{"status", "ERROR"}, {"message", "CNPJ inválido"}});
    Answer(c, 200, it->second);
  }, false);
}

}  // namespace kv::sandbox
