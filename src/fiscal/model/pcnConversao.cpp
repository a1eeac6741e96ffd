#include "fiscal/model/pcnConversao.h"

#include <stdexcept>
#include <vector>

#include "fiscal/model/ConversaoTabela.h"
#include "fiscal/model/pcnConversaoNFe.h"

namespace kv::fiscal {

namespace {

const char* const kCodigosEvento[] = {
#define KV_X(name, code) code,
    KV_TIPOS_EVENTO(KV_X)
#undef KV_X
};
const char* const kNomesEvento[] = {
#define KV_X(name, code) #name,
    KV_TIPOS_EVENTO(KV_X)
#undef KV_X
};

// The folder name of a type: its value name without "te", with a few exceptions and eleven types
// that have no name.
std::string NomeLiteral(TKrvTipoEvento v) {
  switch (v) {
    case teComprEntrega: case teCancComprEntrega: case teInclusaoDFe: case teAutorizadoSubstituicao:
    case teAutorizadoAjuste: case teLiberacaoPrazoCancelado: case tePagamentoOperacao:
    case teConfirmaServMDFe: case teAlteracaoPagtoServMDFe: case teInsucessoEntregaNFe:
    case teCancInsucessoEntregaNFe:
      return "";
    case teautorizadoRedespIntermed: return "AutorizadoRedespIntermed";
    case teautorizadoServMultimodal: return "AutorizadoServMultimodal";
    case teCancSubst: return "CancelamentoPorSubstituicao";
    case teVinculoPgto: return "VinculoPagamento";
    default: return std::string(kNomesEvento[v]).substr(2);
  }
}

struct Registro {
  std::vector<TStrToTpEventoDFe> entradas;
};

void RegistrarSemInicializar(Registro& r, TStrToTpEvento conv, std::string_view nome) {
  std::string up = UpperCase(nome);
  for (auto& e : r.entradas)
    if (e.NomeDFe == up) return;  // the first registration of a kind stands
  r.entradas.push_back({conv, up});
}

// The registry, with the NF-e converter registered before any use. The registration runs when the
// registry is first reached rather than from a static object of its own: the linker leaves out of
// the program an object file of the fiscal library that nothing references, and with it such a
// start-up registration. Written at start-up and only read afterwards, it takes no lock.
Registro& ObterRegistro() {
  static Registro r = [] {
    Registro novo;
    RegistrarSemInicializar(novo, &StrToTpEventoNFe, "NFe");
    return novo;
  }();
  return r;
}

}  // namespace

std::string TpEventoToStr(TKrvTipoEvento v) { return EnumeradoToStrDireto(v, kCodigosEvento); }

std::string TpEventoToLiteral(TKrvTipoEvento v) {
  if (static_cast<int>(v) >= kQtdTiposEvento) return "";
  return NomeLiteral(v);
}

void RegistrarStrToTpEventoDFe(TStrToTpEvento conv, std::string_view nomeDFe) {
  RegistrarSemInicializar(ObterRegistro(), conv, nomeDFe);
}

TKrvTipoEvento StrToTpEventoDFe(bool& ok, std::string_view code, std::string_view nomeDFe) {
  const auto& r = ObterRegistro();
  ok = false;
  TKrvTipoEvento res = teNaoMapeado;
  const std::string up = UpperCase(nomeDFe);
  for (const auto& e : r.entradas)
    if (e.NomeDFe == up) res = e.StrToTpEventoMethod(ok, code);
  return res;
}

int QtdConversoresEventoRegistrados(std::string_view nomeDFe) {
  const auto& r = ObterRegistro();
  int n = 0;
  for (auto& e : r.entradas)
    if (e.NomeDFe == UpperCase(nomeDFe)) ++n;
  return n;
}

std::string CodigoUFParaUF(int codigo) {
  static const struct {
    int cod;
    const char* uf;
  } t[] = {{12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"},
           {32, "ES"}, {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"},
           {25, "PB"}, {41, "PR"}, {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"},
           {11, "RO"}, {14, "RR"}, {42, "SC"}, {35, "SP"}, {28, "SE"}, {17, "TO"}};
  for (auto& e : t)
    if (e.cod == codigo) return e.uf;
  return "";
}

namespace {
const char* const kSchemaDFe[] = {"schresNFe",   "schresEvento",     "schprocNFe",     "schprocEventoNFe",
                                  "schresCTe",   "schprocCTe",       "schprocCTeOS",   "schprocEventoCTe",
                                  "schresMDFe",  "schprocMDFe",      "schprocEventoMDFe", "schresBPe",
                                  "schprocBPe",  "schprocEventoBPe", "schprocGTVe",    "schprocCTeSimp"};
}

std::string SchemaDFeToStr(TSchemaDFe v) { return ArrayToStr(v, kSchemaDFe); }

TSchemaDFe StrToSchemaDFe(std::string_view s) {
  std::string nome(s);
  if (size_t p = nome.find('_'); p != std::string::npos) nome = nome.substr(0, p);
  if (nome.substr(0, 3) != "sch") nome = "sch" + nome;
  for (size_t i = 0; i < std::size(kSchemaDFe); ++i)
    if (SameText(nome, kSchemaDFe[i])) return static_cast<TSchemaDFe>(i);
  throw std::runtime_error("\"" + nome + "\" não é um valor TSchemaDFe válido.");
}

}  // namespace kv::fiscal
