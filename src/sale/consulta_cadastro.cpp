/*
 * Looks up an address or a company on web services and ties the answer to a row of the local city
 * table. A lookup checks the key, sends the request through Pedir, reads the JSON body, queries
 * the city and reports how far it got as a TSituacaoConsulta, which the message functions turn
 * into text. The CEP half runs in two steps, ConsultarCep then InterpretarCep, or in one through
 * BuscarCep, which also catches database errors. BuscarCnpj may ask two services with different
 * JSON layouts, both read by LerEmpresa into one structure. Nothing is kept between calls.
 */
#include "sale/consulta_cadastro.h"

#include "core/formatacao.h"
#include "core/resource_json.h"
#include "sync/api_config.h"
#include "sync/resource_api.h"

namespace kv::sale {

namespace {

using core::Json;

// Case is changed through QString because the text is UTF-8: a byte-wise tolower would not handle
// accented letters such as those in "São".
std::string Minusculas(std::string s) { return QString::fromStdString(s).toLower().toStdString(); }
std::string Maiusculas(std::string s) { return QString::fromStdString(s).toUpper().toStdString(); }
std::string Aparado(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// Preenchida here means only that some answer arrived, whatever its status or body; the functions
// that interpret it judge both. Servico tells them which JSON layout to expect.
TRespostaConsulta Pedir(const std::string& url, int tempoMs, int servico) {
  TRespostaConsulta r;
  r.Servico = servico;
  auto api = kv::sync::TApi::New("", tempoMs, tempoMs);
  auto resposta = api->Get(url);
  if (!resposta) return r;  // SemResposta
  r.Status = resposta->StatusCode();
  r.Corpo = resposta->GetResponseData();
  r.Situacao = TSituacaoConsulta::Preenchida;
  return r;
}

// The body as a JSON object, or nothing (empty, truncated, not JSON, not an object).
std::optional<Json> Objeto(const std::string& corpo) {
  // The false turns parse exceptions off, so malformed text comes back as a discarded value
  // instead of throwing.
  Json j = Json::parse(corpo, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// With no row, the three fields stay empty, and an empty Idpk is how a missing city is recognised.
TCidadeConsulta PrimeiraCidade(db::Query& q) {
  TCidadeConsulta c;
  if (q.IsEmpty()) return c;
  c.Idpk = q.FieldByName("cid_idpk").AsString();
  c.Cidade = q.FieldByName("cid_cidade").AsString();
  c.Uf = q.FieldByName("cid_uf").AsString();
  return c;
}

}  // namespace

// For example, "50%_a" becomes "%50\%\_a%". Going byte by byte is fine in UTF-8, since these three
// characters never occur inside a multi-byte one. An empty text gives "%%", which matches any
// name, so callers must rule out an empty one first.
std::string PadraoContem(const std::string& texto) {
  std::string p = "%";
  for (char c : texto) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  return p + "%";
}

std::string TConsultaCadastro::DigitosCep(const std::string& texto) {
  std::string d = core::ExtrairNumeros(texto);
  return d.size() == 8 ? d : std::string();
}

// Only the length is tested after cleaning, so an 11-digit CPF is turned away; the check digits
// are not verified here.
std::string TConsultaCadastro::DocumentoCnpj(const std::string& texto) {
  std::string d = core::LimparCpfCnpj(texto);
  return d.size() == 14 ? d : std::string();
}

TRespostaConsulta TConsultaCadastro::ConsultarCep(const std::string& texto) {
  const std::string cep = DigitosCep(texto);
  // The key is checked before the URL is built, so nothing but eight digits enters the path.
  if (cep.empty()) return {TSituacaoConsulta::ChaveInvalida, 0, 0, {}};
  return Pedir(kv::sync::GetApiEndpoints().cepUrl + "/ws/" + cep + "/json/", kTempoCepMs, 1);
}

TSituacaoConsulta TConsultaCadastro::InterpretarCep(const TRespostaConsulta& r, ContextoVenda& ctx,
                                                    TEnderecoConsultado& out) {
  // Cleared first, so that every early return leaves an empty result and no data from an earlier
  // lookup.
  out = {};
  if (r.Situacao != TSituacaoConsulta::Preenchida) return r.Situacao;
  // An error status or {"erro": "true"} (a code the service does not hold) would match every city by
  // its empty name: neither fills anything.
  if (r.Status < 200 || r.Status >= 300) return TSituacaoConsulta::NaoEncontrada;
  auto j = Objeto(r.Corpo);
  // The presence of the key is enough; its value is not looked at, so a boolean or a text works
  // alike.
  if (!j || j->contains("erro")) return TSituacaoConsulta::NaoEncontrada;
  auto campo = [&](const char* k) { return Aparado(core::PegarJsonTexto(*j, k)); };
  out.Logradouro = campo("logradouro");
  out.Complemento = campo("complemento");
  out.Bairro = campo("bairro");
  // An empty Cep means "keep the field", so formatting is skipped when the service sent none.
  if (!campo("cep").empty()) out.Cep = core::FormatarCep(core::ExtrairNumeros(campo("cep")));
  const std::string localidade = Minusculas(campo("localidade"));
  const std::string uf = Minusculas(campo("uf"));
  if (!localidade.empty()) {
    // Without a state the name alone decides. Several cities may contain the name, and the order
    // by makes "first 1" pick the lowest id each time. Both sides are lowercased because the
    // comparison is otherwise case-sensitive.
    auto q = uf.empty()
                 ? ctx.Ler("select first 1 cid_idpk, cid_cidade, cid_uf from cidade "
                           "where lower(cid_cidade) like :cidade escape '\\' order by cid_idpk",
                           {{"cidade", db::Value(PadraoContem(localidade))}})
                 : ctx.Ler("select first 1 cid_idpk, cid_cidade, cid_uf from cidade "
                           "where lower(cid_cidade) like :cidade escape '\\' and lower(cid_uf) = :uf order by cid_idpk",
                           {{"cidade", db::Value(PadraoContem(localidade))}, {"uf", db::Value(uf)}});
    TCidadeConsulta c = PrimeiraCidade(*q);
    // Cidade is set only for a real row; otherwise it stays without a value and the address is
    // still reported as Preenchida.
    if (!Aparado(c.Idpk).empty()) out.Cidade = c;
  }
  return TSituacaoConsulta::Preenchida;
}

namespace {

// One registry's answer read into `out`, its city from the local table (raises the database's errors).
// The first registry's answer counts only with status 200; the second's with any status it sends.
TSituacaoConsulta LerEmpresa(const TRespostaConsulta& r, ContextoVenda& ctx, TEmpresaConsultada& out) {
  out = {};
  if (r.Situacao != TSituacaoConsulta::Preenchida) return r.Situacao;
  if (r.Servico == 1 && r.Status != 200) return TSituacaoConsulta::NaoEncontrada;
  auto j = Objeto(r.Corpo);
  if (!j) return TSituacaoConsulta::NaoEncontrada;
  auto campo = [&](const char* k) { return Aparado(core::PegarJsonTexto(*j, k)); };
  out.Servico = r.Servico;
  out.RazaoSocial = campo("razao_social");
  if (r.Servico == 1) {
    const std::string ibge = campo("estabelecimento.cidade.ibge_id");
    // This return leaves Servico and RazaoSocial already filled, so the caller must clear the
    // result before trying the other registry.
    if (ibge.empty()) return TSituacaoConsulta::NaoEncontrada;
    out.Fantasia = campo("estabelecimento.nome_fantasia");
    out.Logradouro = campo("estabelecimento.logradouro");
    out.Numero = campo("estabelecimento.numero");
    out.Complemento = campo("estabelecimento.complemento");
    out.Cep = core::ExtrairNumeros(campo("estabelecimento.cep"));
    out.Bairro = campo("estabelecimento.bairro");
    out.Email = campo("estabelecimento.email");
    // Area code and number are joined without a separator: "11" and "33334444" give "1133334444".
    out.Telefone = campo("estabelecimento.ddd1") + campo("estabelecimento.telefone1");
    out.InscricaoEstadual = core::ExtrairNumeros(campo("estabelecimento.inscricoes_estaduais[0].inscricao_estadual"));
    out.SimplesNacional = campo("simples.simples") == "Sim";
    // The partners in order, up to the first one qualified as the company's responsible.
    const std::string qualificacao = campo("qualificacao_do_responsavel.id");
    const Json* socios = nullptr;
    if (core::TentarPegarJsonArray(*j, "socios", socios)) {
      for (const Json& s : *socios) {
        // The name is stored before the test, so when no partner matches, the last one in the list
        // remains; an empty list leaves it empty.
        out.Responsavel = Aparado(core::PegarJsonTexto(s, "nome"));
        if (core::PegarJsonTexto(s, "qualificacao_socio.id") == qualificacao) break;
      }
    }
    // The city code is matched exactly, so no name pattern or state is needed. A code without a
    // local row leaves the city empty, yet the company still counts as found.
    auto q = ctx.Ler("select first 1 cid_idpk, cid_cidade, cid_uf from cidade where cid_ibge = :ibge",
                     {{"ibge", db::Value(ibge)}});
    out.Cidade = PrimeiraCidade(*q);
    return TSituacaoConsulta::Preenchida;
  }
  const std::string municipio = campo("municipio");
  const std::string uf = campo("uf");
  // An answer without city and state is the service's error ("CNPJ inválido"): filling from it would blank what the operator typed.
  if (municipio.empty() || uf.empty()) return TSituacaoConsulta::NaoEncontrada;
  out.Fantasia = campo("fantasia");
  out.Logradouro = campo("logradouro");
  out.Numero = campo("numero");
  out.Complemento = campo("complemento");
  out.Cep = core::FormatarCep(core::ExtrairNumeros(campo("cep")));
  out.Bairro = campo("bairro");
  out.Email = campo("email");
  out.Telefone = campo("telefone");
  const Json* qsa = nullptr;
  if (core::TentarPegarJsonArray(*j, "qsa", qsa)) {
    for (const Json& s : *qsa) {
      out.Responsavel = Aparado(core::PegarJsonTexto(s, "nome"));
      // The mark is searched anywhere in the text, which may carry more than the code. As above,
      // without a match the last partner stays.
      if (core::PegarJsonTexto(s, "qual").find("49") != std::string::npos) break;
    }
  }
  // Accents are dropped from the pattern and ignored in the column by the collation, so "São
  // Paulo" is searched as "%sao paulo%" and matches either spelling. The state is compared in
  // upper case on both sides.
  auto q = ctx.Ler("select first 1 cid_idpk, cid_cidade, cid_uf from cidade "
                   "where lower(cid_cidade collate unicode_ci_ai) like :cidade escape '\\' and upper(cid_uf) = :uf "
                   "order by cid_idpk",
                   {{"cidade", db::Value(PadraoContem(Minusculas(core::RemoverAcentos(municipio))))},
                    {"uf", db::Value(Maiusculas(uf))}});
  out.Cidade = PrimeiraCidade(*q);
  return TSituacaoConsulta::Preenchida;
}

}  // namespace

// The empty-body test comes before the status is looked at, so an error status without a body is
// also RespostaVazia and gets a message, while one with a body ends silently as NaoEncontrada.
TSituacaoConsulta TConsultaCadastro::BuscarCep(const std::string& texto, ContextoVenda& ctx, TEnderecoConsultado& out) {
  const TRespostaConsulta r = ConsultarCep(texto);
  // An answer without a body is the service failing, not an unknown code.
  if (r.Situacao == TSituacaoConsulta::Preenchida && Aparado(r.Corpo).empty()) {
    out = {};
    return TSituacaoConsulta::RespostaVazia;
  }
  try {
    return InterpretarCep(r, ctx, out);
  } catch (const std::exception& e) {
    ctx.Registrar(e, "btnBuscarCepTap", "uConsultaCadastro");
    // The query fails after the address fields were filled, so they are cleared to keep a
    // half-read answer from the form.
    out = {};
    return TSituacaoConsulta::Falha;
  }
}

// Asks the registries one after the other, so a caller may wait for two requests, each with its
// own time-out. What the second one yields is final, including SemResposta.
TSituacaoConsulta TConsultaCadastro::BuscarCnpj(const std::string& texto, ContextoVenda& ctx, TEmpresaConsultada& out,
                                                bool segundaSemResposta) {
  out = {};
  const std::string cnpj = DocumentoCnpj(texto);
  if (cnpj.empty()) return TSituacaoConsulta::ChaveInvalida;
  const auto enderecos = kv::sync::GetApiEndpoints();
  const TRespostaConsulta primeira = Pedir(enderecos.cnpjUrl + "/cnpj/" + cnpj, kTempoCnpjMs, 1);
  // With segundaSemResposta set, the missing answer goes on to LerEmpresa, which just hands the
  // situation back, and control falls through to the second registry.
  if (primeira.Situacao == TSituacaoConsulta::SemResposta && !segundaSemResposta) return primeira.Situacao;
  try {
    if (LerEmpresa(primeira, ctx, out) == TSituacaoConsulta::Preenchida) return TSituacaoConsulta::Preenchida;
  } catch (const std::exception& e) {
    // The first registry's city could not be read: the second one is asked instead.
    ctx.Registrar(e, "btnBuscarCNPJTap", "uConsultaCadastro");
  }
  // Drops whatever the first registry left behind, so that data of the two are not mixed.
  out = {};
  TRespostaConsulta segunda = Pedir(enderecos.cnpj2Url + "/v1/cnpj/" + cnpj, kTempoCnpjMs, 2);
  // This must come before LerEmpresa, which accepts any status from the second registry and would
  // report the refusal as NaoEncontrada or read its body as data.
  if (segunda.Situacao == TSituacaoConsulta::Preenchida && segunda.Status == 429) return TSituacaoConsulta::LimiteExcedido;
  try {
    return LerEmpresa(segunda, ctx, out);
  } catch (const std::exception& e) {
    ctx.Registrar(e, "btnBuscarCNPJTap", "uConsultaCadastro");
    out = {};
    return TSituacaoConsulta::Falha;
  }
}

std::string TConsultaCadastro::MensagemCep(TSituacaoConsulta s, bool avisarSemResposta) {
  switch (s) {
    case TSituacaoConsulta::Preenchida: return {};
    case TSituacaoConsulta::ChaveInvalida: return "Desculpe, o CEP informado não é válido.";
    case TSituacaoConsulta::NaoEncontrada: return {};
    case TSituacaoConsulta::SemResposta:
      // When a warning is wanted, this case shares the default text with RespostaVazia and Falha.
      if (!avisarSemResposta) return {};
      [[fallthrough]];
    default: return "Desculpe, não foi possível consultar o CEP. Tente novamente mais tarde.";
  }
}

std::string TConsultaCadastro::MensagemCnpj(TSituacaoConsulta s) {
  switch (s) {
    case TSituacaoConsulta::Preenchida: return {};
    case TSituacaoConsulta::ChaveInvalida: return "Desculpe, o CNPJ informado não é valido.";
    case TSituacaoConsulta::LimiteExcedido:
      return "Você excedeu o limite de 3 consultas por minuto. Aguarde um minuto e após, tente novamente.";
    case TSituacaoConsulta::Falha: return "Desculpe, não foi possível consultar o CNPJ. Tente novamente mais tarde.";
    default: return {};  // no answer, or nothing to fill: the lookup ends without a word
  }
}

}  // namespace kv::sale
