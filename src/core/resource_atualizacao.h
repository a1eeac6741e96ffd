// Runtime files and the self-update, both fetched from the update repository: a static file host
// serving "versao.json" ("versao", "versao_minima") and ZIP packages under a production folder
// ("/korvessaLocal") and a sandbox folder ("/korvessaLocalSandbox").
//
// Runtime files are the folders this program needs beside the system packages, inside the data folder:
// "Schemas" (the fiscal schemas, package "/korvessaLocal/Schemas.zip"). A missing one is downloaded and
// unpacked into the data folder. Icons are not among them: the icon loader fetches each one from the
// image store when first shown and falls back on the built-in set.
//
// The self-update keeps the executable package of the repository's newest version in the data folder
// ("Korvessa<N>.zip", "KorvessaSandbox<N>.zip" for the sandbox), and on consent swaps the executable:
// the running file is moved to "<name>_old", the package is unpacked beside it, and the new file must
// answer "--version"; otherwise the old file is moved back. The new version takes effect at the next
// start.
//
// Invariants:
// - A package is used only after a complete download with a 2xx answer (a failed download leaves no
//   file behind).
// - A runtime folder appears only complete: its package is unpacked into a scratch folder that gets
//   the completion marker and is then renamed into place, so a failure half-way leaves nothing and
//   the package is fetched again at the next start. A folder without the marker (unpacked in place by
//   an older version, perhaps half-way) is fetched again and replaced; only when that fails is it
//   used as it stands.
// - An entry whose name does not fit the reader's 4,096-byte buffer fails the package.
// - Unpacking writes only inside its target folder: an entry with an absolute path, a ".." segment or a
//   symbolic link fails the whole package before anything is written.
// - A failed update leaves the running executable in place under its own name.
// - The version state is written only by ConsultarVersaoKorvessa, which resets it first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::core {

// The file inside a runtime folder that says it came out of its package whole.
inline constexpr const char* kMarcaPastaCompleta = ".pacote-completo";

struct TEstadoVersao {
  bool NovaVersaoDisponivel = false;
  bool AtualizacaoObrigatoria = false;
  int64_t VersaoRepositorio = 0;
  int64_t VersaoMinima = 0;
};

// Unpacks every entry of `zip` into `pasta` (keeping the entries' paths) and deletes the ZIP file,
// whatever the outcome. False (with the reason in `erro`) for an unreadable archive or an unsafe entry.
bool ExtrairPacote(const std::string& zip, const std::string& pasta, std::string* erro = nullptr);

// "Korvessa<digits>.zip", "KorvessaSandbox<digits>.zip", "sk4d<digits>.zip", letter case ignored.
bool EhPacoteAtualizacao(const std::string& nomeArquivo);

class TAtualizacao {
 public:
  TAtualizacao();

  // Configuration (defaults: the data folder, this executable, KORVESSA_REPO_URL or the maker's host,
  // environment "P", this program's version).
  std::string PastaPrograma;     // data folder, ends with "/"
  std::string CaminhoExecutavel; // the executable the update replaces
  std::string RepositorioUrl;    // scheme and host, no trailing "/"
  std::string Ambiente = "P";    // "S": the sandbox folder
  int64_t VersaoPrograma = 0;

  // What the steps tell the operator; each may be empty. Called from the worker that runs the step.
  // No internet while a runtime file is missing (the notice ends the program when closed).
  std::function<void()> AvisoSemInternetDependencias;
  // The check found a newer version (the main window shows its banner).
  std::function<void(int64_t versao)> AnunciarNovaVersao;
  // The manual check found nothing newer.
  std::function<void()> AvisarSemAtualizacao;
  // The internet test (default: core's TemInternet).
  std::function<bool()> TemInternet;

  // The runtime set, in the order of the check.
  static const std::vector<std::string>& Dependencias();

  bool VerificarDependencias();
  bool GarantirDependencia(const std::string& nome);
  // Baixar tests the connection first (and warns when there is none); BaixarPacote only fetches.
  bool Baixar(const std::string& nome);
  bool BaixarPacote(const std::string& nome);

  // The version check: resets the state, reads versao.json, cleans old packages and downloads the new
  // one, then announces (or, when asked, says there is nothing new).
  void ConsultarVersaoKorvessa(bool avisarSemAtualizacao);
  TEstadoVersao Estado() const { return FEstado; }

  std::string UrlRepositorioAtualizacao() const;
  std::string NomePacoteAtualizacao() const;
  void LimparPacotesAntigos();
  bool BaixarPacotesAtualizacao();
  bool SubstituirExecutaveis();

 private:
  TEstadoVersao FEstado;
};

// The process-wide instance.
TAtualizacao& Atualizacao();

}  // namespace kv::core
