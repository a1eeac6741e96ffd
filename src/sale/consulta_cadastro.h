// The postal-code and company-registry lookups of the customer screens. A lookup runs in two halves:
// the request (`Consultar...`, on a worker: network only) and the reading of its answer against the
// local city table (`Interpretar...`, where the caller holds the read connection). The screens copy
// the result into their edits.
//
// Invariants:
// - A request is made only for a well-formed key: 8 CEP digits, a cleaned CNPJ of 14 characters.
// - An answer that cannot be read (no answer, an empty or non-JSON body, the postal-code service's
//   {"erro": "true"}) fills nothing: every field of the form stays as it was.
// - The city comes only from the local table, matched by bound parameters with LIKE wildcards in the
//   service's text escaped; a name-less answer matches no city (the city fields stay as they were).
// - The second registry is asked only when the first one answered something unusable; a request the
//   first could not even send ends the lookup.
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
  NaoEncontrada,   // the service answered but has nothing usable for the key
  LimiteExcedido,  // the second registry refused with 429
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

  // Worker half: the request(s). Never raises.
  static TRespostaConsulta ConsultarCep(const std::string& texto);
  static TRespostaConsulta ConsultarCnpj(const std::string& texto);

  // Reading half: the answer matched against the local cities. `Situacao` of the answer decides; for
  // anything but a readable answer the result is empty and the situation says why.
  static TSituacaoConsulta InterpretarCep(const TRespostaConsulta& r, ContextoVenda& ctx, TEnderecoConsultado& out);
  static TSituacaoConsulta InterpretarCnpj(const TRespostaConsulta& r, ContextoVenda& ctx, TEmpresaConsultada& out);

  // The answer's text for each situation, as the screens show it (empty for a filled one).
  static std::string MensagemCep(TSituacaoConsulta s);
  static std::string MensagemCnpj(TSituacaoConsulta s);
};

// A LIKE pattern "%text%" whose own % _ and \ match literally (with ESCAPE '\').
std::string PadraoContem(const std::string& texto);

// The lists' search texts: no name, code or document they look in is longer than this, so a longer
// text is cut to it (pasted by mistake, it would otherwise make a statement the engine refuses).
constexpr int kMaximoTextoBusca = 100;
// The search text as the lists use it: without blanks around it, cut to kMaximoTextoBusca.
QString TextoBusca(const QString& texto);
// The parameter `nome` of a searched text or its "contains" pattern, typed by itself rather than by the
// column it is compared with (whose width a pattern of a long text exceeds): ":nome" as a varchar wide
// enough for any pattern of a cut text.
std::string ParametroBusca(const std::string& nome);

}  // namespace kv::sale
