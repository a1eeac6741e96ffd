// This installation and this program: the data folder (the program folder of every file the program
// keeps), the compiled-in version, the device's name, hardware identifier and token, ending the
// program and opening links.
//
// Invariants:
// - PegarDiretorioAplicacao is $KORVESSA_HOME, else ~/.local/share/korvessa-local, and ends with "/".
// - The device token is made once (from the hardware identifier) and then always read back from
//   "deviceToken.txt" in the data folder, upper-cased, without line breaks: it survives adapter changes.
// - Hardware identifiers look like 00-1A-2B-3C-4D-5E (the last network adapter listed wins) or, without
//   adapters, 1A2B-3C4D (from the machine id).
#pragma once

#include <functional>
#include <string>

namespace kv::core {

struct TEXEVersionData {
  std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTrademarks,
      OriginalFileName, ProductName, ProductVersion, ProgramID, Comments, PrivateBuild, SpecialBuild;
};

std::string PegarDiretorioAplicacao();
// The version's digits as an integer (1.2.3.4 -> 1234); -1 when it has no digits.
int PegarVersaoAplicativo();
// The same from a version text (for the version of a package, a file, ...).
int VersaoParaInteiro(const std::string& versionText);
// The operating system's version name (the Debian release, for example "12").
std::string PegarVersaoWindows();
std::string PegarSistemaOperacional();
// The host name; a blank followed by the system version when there is none.
std::string PegarNomeDispositivo();
std::string PegarIdentificadorHardware();
// As above, from a given network-class folder and machine-id file (tests, other roots).
std::string PegarIdentificadorHardwareDe(const std::string& netClassDir, const std::string& machineIdFile);
// Raises std::runtime_error when the token file exists but cannot be read, or cannot be written.
std::string PegarDeviceToken();
TEXEVersionData LerDadosVersaoExecutavel();
std::string PegarIdentificadorAplicativo();

// Asks the application to end (on the main thread).
void EncerrarAplicacao();
// Shows "Reabra o Korvessa para logar novamente..." through the installed notice routine, then ends
// the program when the operator closes it. Without a notice routine the program just ends.
void RestartApplication();
using TAvisoReiniciar = std::function<void(const std::string& text, std::function<void()> onClose)>;
void DefinirAvisoReiniciar(TAvisoReiniciar aviso);

// Opens a web address or a file with the desktop's handler; blank does nothing. `resultado`, when
// given, learns on the main thread whether the handler took it (false: no handler, or it refused,
// for example with no browser installed); a handler still running after two seconds has taken it.
void AbrirUrl(const std::string& url, std::function<void(bool abriu)> resultado = {});
// The messaging service's send link for a telephone and a text (empty for an empty telephone).
std::string MontarLinkWhatsapp(const std::string& telefone, const std::string& texto);
void AbrirWhatsapp(const std::string& telefone, const std::string& texto);

}  // namespace kv::core
