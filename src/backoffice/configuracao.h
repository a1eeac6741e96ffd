// The device settings of the open company as the settings screen edits them: the parameter keys of
// the settings document, the company print data (empresa_impressao), the flag of using that data
// (config) and the zero-price option (personalizacao). The screen fills its controls from
// `LerConfiguracoes`, hands them back as a `TConfiguracaoTela` and `GravarConfiguracoes` stores them.
//
// Invariants:
// - A save is all or nothing: config, empresa_impressao (inserted when missing), the zero-price row
//   (inserted when missing, "S" or "N") and the device's settings row are written in one transaction;
//   the settings in memory, the company flags and the print data change only after its commit. A
//   failed write is logged under its own tag ("GravarConfiguracoes1" to "GravarConfiguracoes4").
// - A key the settings document does not hold refuses the save (nothing is written): a value the
//   operator chose is never dropped in silence.
// - Every id and text reaches SQL as a bound parameter.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::backoffice {

class EConfiguracao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of one of the save's four writes, already logged under that write's tag; what() is the
// operator's text of its cause.
class EGravacaoConfiguracao : public EConfiguracao {
 public:
  using EConfiguracao::EConfiguracao;
};

// The parameter keys the screen stores, in the order of the save.
const std::vector<std::string>& ChavesConfiguracao();
// The option-row keys among them ("S" on, anything else off).
const std::vector<std::string>& ChavesOpcao();
// The eleven scale keys (copied into the document on save and when leaving during a scale test).
const std::vector<std::string>& ChavesBalanca();
// The 13 print-data columns of empresa_impressao, in the order of the edits.
const std::vector<std::string>& ColunasEmpresaImpressao();

inline constexpr const char* kReferenciaPrecoZerado = "KORVESSA_LOCAL_PRODUTO_PRECO_ZERADO";

struct TConfiguracaoTela {
  std::map<std::string, std::string> Parametros;        // key -> value
  std::map<std::string, std::string> EmpresaImpressao;  // column -> text ("" when no row)
  bool UsarDadosEmpresaImpressao = false;
  bool ExibirProdutosPrecoZero = true;
  std::string Parametro(const std::string& chave) const {
    const auto it = Parametros.find(chave);
    return it == Parametros.end() ? std::string() : it->second;
  }
};

// A value the save refuses: the tab to show ("Fiscal", "Sincronização"), the key of the edit to focus
// and the operator's message.
struct TRecusaConfiguracao {
  QString Aba;
  std::string Chave;
  QString Mensagem;
};

// Reads the open company's settings (the keys from the settings in memory, the rows from the
// read-only connection). A failure reading the zero-price row is logged ("LerConfiguracoes1") and
// leaves the option on.
TConfiguracaoTela LerConfiguracoes(const std::string& empresaIdpk);

// The interval must be a whole number of minutes of at least 1 (blank means 2); the SEFAZ time-out a
// whole number of seconds of at least 5.
std::optional<TRecusaConfiguracao> ValidarConfiguracoes(const TConfiguracaoTela& c);

// The values as they are stored: a blank interval becomes "2", a blank general sector "1", and
// cnpj_instalacao_tef the print data's document.
TConfiguracaoTela NormalizarConfiguracoes(TConfiguracaoTela c);

// Test seam: called inside the save's transaction before each of its four writes (1 config,
// 2 empresa_impressao, 3 personalizacao, 4 sistema_integrado_parametro), and with 5 after its commit.
std::function<void(int passo)>& AntesPassoGravacao();

// Stores the settings (see the invariants); raises EGravacaoConfiguracao (a write failed), EConfiguracao
// or another error, with nothing stored and nothing in memory changed.
void GravarConfiguracoes(const std::string& empresaIdpk, const std::string& dispositivoIdpk,
                         const TConfiguracaoTela& valores);

// The combo indexes of the stored texts: the integer of the text, `padrao` when it is not one.
int IndiceOuPadrao(const std::string& texto, int padrao);

}  // namespace kv::backoffice
