/*
 * Maps an e-mail to a folder under the application directory and keeps the login files in it.
 * CaminhoLoginCache builds the path that saving and deleting a single file take as their argument,
 * while the move from the old folder and the removal of a user's folders work out their paths from
 * the e-mail.
 */
#include "sync/login_cache.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/arquivos.h"
#include "core/resource_device.h"

namespace fs = std::filesystem;

namespace kv::sync {

std::string PastaSeguraEmail(const std::string& email) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < email.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(email[i]);
    // A dot in first place is escaped, so ".." becomes "%2E."; '%' is escaped too, so two
    // different e-mails never give the same name.
    bool seguro = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
                  c == '_' || c == '+' || c == '-' || (c == '.' && i > 0);
    if (seguro) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out.empty() ? "%" : out;
}

std::string CaminhoLoginCache(const std::string& email, const std::string& ambiente) {
  fs::path base = fs::path(core::PegarDiretorioAplicacao()) / PastaSeguraEmail(email);
  return (base / (ambiente == "S" ? "S_login.json" : "P_login.json")).string();
}

void MoverLoginCacheAntigo(const std::string& email, const std::string& ambiente) {
  const fs::path novo = CaminhoLoginCache(email, ambiente);
  const fs::path antigo =
      fs::path(core::PegarDiretorioAplicacao()) / "logins" / PastaSeguraEmail(email) / novo.filename();
  std::error_code ec;
  // A file already in the new place wins, and the old one then stays where it is.
  if (fs::exists(novo, ec) || !fs::exists(antigo, ec)) return;
  fs::create_directories(novo.parent_path(), ec);
  ::chmod(novo.parent_path().c_str(), 0700);
  fs::rename(antigo, novo, ec);
}

void ApagarPastaLoginCache(const std::string& email) {
  std::error_code ec;
  // Both environments share one parent folder, so the path for "P" serves to remove both files.
  fs::remove_all(fs::path(CaminhoLoginCache(email, "P")).parent_path(), ec);
  fs::remove_all(fs::path(core::PegarDiretorioAplicacao()) / "logins" / PastaSeguraEmail(email), ec);
}

bool SalvarLoginCache(const std::string& caminho, const std::string& texto) {
  std::error_code ec;
  fs::path pasta = fs::path(caminho).parent_path();
  fs::create_directories(pasta, ec);
  ::chmod(pasta.c_str(), 0700);
  return core::SalvarArquivoTexto(caminho, texto, true);
}

void ApagarLoginCache(const std::string& caminho) {
  std::error_code ec;
  fs::remove(caminho, ec);
}

}  // namespace kv::sync
