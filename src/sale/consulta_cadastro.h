// The postal-code and company-registry lookups of the customer screens. `BuscarCep` and `BuscarCnpj`
// run on a worker: the request(s) and the reading of the answer against the local city table; the
// screens copy the result into their edits on the main thread.
//
// Invariants:
// - A request is made only for a well-formed key: 8 CEP digits, a cleaned CNPJ of 14 characters.
// - An answer that cannot be read (no answer, an empty or non-JSON body, an error status, the
//   postal-code service's {"erro": "true"}) fills nothing: every field of the form stays as it was.
// - The city comes only from the local table, matched by bound parameters with LIKE wildcards in the
//   service's text escaped; a name-less answer matches no city (the city fields stay as they were).
// - The second registry is asked when the first one answered something unusable (another status than
//   200, no JSON, no city code) or its city could not be read; a first registry that gives no answer
//   at all ends the lookup, unless the caller asks for the second one then too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::sale {

enum class TSituacaoConsulta {
  Preenchida,      // the result holds the answer's data
  ChaveInvalida,   // CEP without 8 digits, document that is not a 14-character CNPJ: nothing sent
  SemResposta,     // no answer at all (time-out, refused or dropped connection)
  RespostaVazia,   // the postal-code service answered with an empty body
  NaoEncontrada,   // the service answered but has nothing usable for the key
  LimiteExcedido,  // the second registry refused with 429
  Falha,           // the local city table could not be read (the cause is in the exception log)
};

struct TCidadeConsulta {
  std::string Idpk, Cidade, Uf;
};

struct TEnderecoConsultado {
  std::string Logradouro, Complemento, Cep, Bairro;  // empty: keep the field as it is
  std::optional<TCidadeConsulta> Cidade;             // none: keep the city fields as they are
};

struct TEmpresaConsultada {
  int Servico = 0;  // 1 or 2: which registry answered (the forms fill slightly differently)
  std::string RazaoSocial, Fantasia, Logradouro, Numero, Complemento, Cep, Bairro, Email, Telefone;
  std::string InscricaoEstadual;  // digits; first registry only
  std::string Responsavel;
  bool SimplesNacional = false;   // first registry only
  TCidadeConsulta Cidade;         // all empty when no local city matched
};

// The raw answer of one request, kept for the second half.
struct TRespostaConsulta {
  TSituacaoConsulta Situacao = TSituacaoConsulta::SemResposta;
  int Servico = 0;
  int Status = 0;
  std::string Corpo;
};

class TConsultaCadastro {
 public:
  static constexpr int kTempoCepMs = 8000;
  static constexpr int kTempoCnpjMs = 10000;

  // The 8 digits of a CEP typed in any form ("01.310-100", "01310100"), empty when it has not 8.
  static std::string DigitosCep(const std::string& texto);
  // The cleaned CNPJ (14 characters), empty when the document is not one.
  static std::string DocumentoCnpj(const std::string& texto);

  // The postal-code request alone. Never raises.
  static TRespostaConsulta ConsultarCep(const std::string& texto);
  // Its answer matched against the local cities; raises the database's errors.
  static TSituacaoConsulta InterpretarCep(const TRespostaConsulta& r, ContextoVenda& ctx, TEnderecoConsultado& out);

  // Worker: the whole postal-code lookup. Never raises: a city query that fails is logged, `Falha`.
  static TSituacaoConsulta BuscarCep(const std::string& texto, ContextoVenda& ctx, TEnderecoConsultado& out);
  // Worker: the whole company lookup, the second registry after the first; `segundaSemResposta` lets a
  // first registry that gives no answer hand over to the second. Never raises.
  static TSituacaoConsulta BuscarCnpj(const std::string& texto, ContextoVenda& ctx, TEmpresaConsultada& out,
                                      bool segundaSemResposta = false);

  // The toast for each situation, empty when the lookup ends silently: a postal-code answer that is
  // unknown or unreadable says nothing, an empty one asks to try again. `avisarSemResposta`: a CEP
  // request without answer is told like an empty answer.
  static std::string MensagemCep(TSituacaoConsulta s, bool avisarSemResposta = false);
  static std::string MensagemCnpj(TSituacaoConsulta s);
};

// A LIKE pattern "%text%" whose own % _ and \ match literally (with ESCAPE '\').
std::string PadraoContem(const std::string& texto);

}  // namespace kv::sale
