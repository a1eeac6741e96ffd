#include "core/resource_atualizacao.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <algorithm>
#include <cstdlib>

#include "core/avisos.h"
#include "core/conectividade.h"
#include "core/dm.h"
#include "core/download.h"
#include "core/formatacao.h"
#include "core/http_simples.h"
#include "core/resource_device.h"
#include "core/resource_json.h"

namespace kv::core {

namespace {

const char* const kUnidadeResourceAtualizacao = "resource.atualizacao";

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

void Registrar(const std::string& msg, const char* tag) {
  try {
    DM().RegistrarExcecao(msg, tag, kUnidadeResourceAtualizacao);
  } catch (...) {
  }
}

// A package that could not be fetched: said to the operator and logged as every download is.
void AvisarFalhaDownload(const std::string& url, const std::string& erro) {
  ExibirToast("Erro ao baixar o arquivo: " + erro, "erro", "TopCentro", 5);
  Registrar("Erro ao baixar o arquivo " + url + ": " + erro, "BaixarArquivo");
}

// The digits of a JSON value (text or number) as an integer; `padrao` when there are none.
int64_t DigitosComoInteiro(const Json& obj, const char* chave, int64_t padrao) {
  if (!obj.contains(chave)) return padrao;
  const Json& v = obj[chave];
  std::string texto;
  if (v.is_string()) texto = v.get<std::string>();
  else if (v.is_number_integer()) texto = std::to_string(v.get<int64_t>());
  else if (v.is_number()) texto = v.dump();
  else return padrao;
  const std::string d = ExtrairNumeros(texto);
  if (d.empty() || d.size() > 18) return padrao;
  return std::stoll(d);
}

struct EntradaZip {
  std::string nome;
  bool pasta = false;
  unsigned modo = 0;  // unix permission bits, 0 when the archive carries none
};

// An entry name that stays inside its target folder: relative, no "." or ".." segment, no drive.
bool NomeSeguro(const std::string& nome) {
  if (nome.empty() || nome.find('\0') != std::string::npos) return false;
  if (nome[0] == '/' || nome[0] == '\\') return false;
  if (nome.size() > 1 && nome[1] == ':') return false;
  size_t i = 0;
  while (i <= nome.size()) {
    size_t j = nome.find_first_of("/\\", i);
    if (j == std::string::npos) j = nome.size();
    const std::string seg = nome.substr(i, j - i);
    if (seg == "..") return false;
    if (seg == "." ) return false;
    if (seg.empty() && j != nome.size()) return false;  // "a//b"
    i = j + 1;
  }
  return true;
}

}  // namespace

bool ExtrairPacote(const std::string& zip, const std::string& pasta, std::string* erro) {
  auto falha = [&](const std::string& m) {
    if (erro) *erro = m;
    QFile::remove(Q(zip));
    return false;
  };
  unzFile uf = unzOpen64(zip.c_str());
  if (!uf) return falha("Pacote inválido: " + zip);

  // First pass: every entry must be safe before anything is written.
  std::vector<EntradaZip> entradas;
  int rc = unzGoToFirstFile(uf);
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    char nome[4096];
    if (unzGetCurrentFileInfo64(uf, &info, nome, sizeof nome, nullptr, 0, nullptr, 0) != UNZ_OK) {
      unzClose(uf);
      return falha("Pacote ilegível: " + zip);
    }
    // The name is cut (and left without its terminator) when it does not fit the buffer.
    if (info.size_filename >= sizeof nome) {
      unzClose(uf);
      return falha("Pacote com nome de entrada longo demais (" + std::to_string(info.size_filename) +
                   " bytes): " + zip);
    }
    EntradaZip e;
    e.nome.assign(nome, info.size_filename);
    const unsigned hostOs = unsigned(info.version >> 8);
    const unsigned modoUnix = unsigned(info.external_fa >> 16);
    if (hostOs == 3 && S_ISLNK(modoUnix)) {
      unzClose(uf);
      return falha("Pacote com link simbólico: " + e.nome);
    }
    if (hostOs == 3) e.modo = modoUnix & 0777;
    e.pasta = !e.nome.empty() && (e.nome.back() == '/' || e.nome.back() == '\\');
    std::string semBarra = e.nome;
    while (!semBarra.empty() && (semBarra.back() == '/' || semBarra.back() == '\\')) semBarra.pop_back();
    if (!NomeSeguro(semBarra)) {
      unzClose(uf);
      return falha("Pacote com caminho fora da pasta: " + e.nome);
    }
    std::replace(semBarra.begin(), semBarra.end(), '\\', '/');
    e.nome = semBarra;
    entradas.push_back(e);
    rc = unzGoToNextFile(uf);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE || entradas.empty()) {
    unzClose(uf);
    return falha("Pacote ilegível ou vazio: " + zip);
  }

  // Second pass: write each file beside its place and move it in when complete.
  const QDir destino(Q(pasta));
  if (!QDir().mkpath(destino.absolutePath())) {
    unzClose(uf);
    return falha("Não foi possível criar a pasta " + pasta);
  }
  rc = unzGoToFirstFile(uf);
  for (const EntradaZip& e : entradas) {
    if (rc != UNZ_OK) break;
    const QString alvo = destino.absoluteFilePath(Q(e.nome));
    if (e.pasta) {
      if (!QDir().mkpath(alvo)) {
        unzClose(uf);
        return falha("Não foi possível criar a pasta " + alvo.toStdString());
      }
    } else {
      QDir().mkpath(QFileInfo(alvo).absolutePath());
      // A link already inside the folder must not carry the file elsewhere.
      const QString raiz = destino.canonicalPath() + QLatin1Char('/');
      const QString pai = QFileInfo(QFileInfo(alvo).absolutePath()).canonicalFilePath() + QLatin1Char('/');
      if (!pai.startsWith(raiz) || QFileInfo(alvo).isSymLink()) {
        unzClose(uf);
        return falha("Entrada fora da pasta: " + e.nome);
      }
      if (unzOpenCurrentFile(uf) != UNZ_OK) {
        unzClose(uf);
        return falha("Entrada ilegível: " + e.nome);
      }
      QSaveFile out(alvo);
      bool ok = out.open(QIODevice::WriteOnly);
      char buf[65536];
      int n = 0;
      while (ok && (n = unzReadCurrentFile(uf, buf, sizeof buf)) > 0) ok = out.write(buf, n) == n;
      // A CRC mismatch is reported by the close of the entry.
      const bool crc = unzCloseCurrentFile(uf) == UNZ_OK;
      if (!ok || n < 0 || !crc || !out.commit()) {
        unzClose(uf);
        return falha("Entrada corrompida: " + e.nome);
      }
      if (e.modo != 0) ::chmod(alvo.toLocal8Bit().constData(), e.modo);
    }
    rc = unzGoToNextFile(uf);
  }
  unzClose(uf);
  QFile::remove(Q(zip));
  return true;
}

bool EhPacoteAtualizacao(const std::string& nomeArquivo) {
  const std::string n = Lower(nomeArquivo);
  if (n.size() < 5 || n.substr(n.size() - 4) != ".zip") return false;
  const std::string base = n.substr(0, n.size() - 4);
  std::string resto;
  if (base.rfind("korvessasandbox", 0) == 0) resto = base.substr(15);
  else if (base.rfind("korvessa", 0) == 0) resto = base.substr(8);
  else if (base.rfind("sk4d", 0) == 0) resto = base.substr(4);
  else return false;
  return !resto.empty() && std::all_of(resto.begin(), resto.end(), [](unsigned char c) { return std::isdigit(c); });
}

TAtualizacao::TAtualizacao() {
  PastaPrograma = PegarDiretorioAplicacao();
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  CaminhoExecutavel = self.symLinkTarget().toStdString();
  const char* repo = std::getenv("KORVESSA_REPO_URL");
  RepositorioUrl = repo && *repo ? repo : "https://repositorio.korvessa.com.br";
  while (!RepositorioUrl.empty() && RepositorioUrl.back() == '/') RepositorioUrl.pop_back();
  VersaoPrograma = PegarVersaoAplicativo();
  FEstado.VersaoRepositorio = VersaoPrograma;
}

const std::vector<std::string>& TAtualizacao::Dependencias() {
  static const std::vector<std::string> d = {"Schemas"};
  return d;
}

bool TAtualizacao::VerificarDependencias() {
  for (const auto& d : Dependencias())
    if (!GarantirDependencia(d)) return false;
  return true;
}

bool TAtualizacao::GarantirDependencia(const std::string& nome) {
  if (PastaPrograma.empty()) PastaPrograma = PegarDiretorioAplicacao();
  const QString pasta = Q(PastaPrograma + nome);
  // Complete means its marker is there (see Baixar). A folder without one was left by an older
  // version, which unpacked in place and may have stopped half-way: it is fetched again.
  if (QFile::exists(pasta + QLatin1Char('/') + QLatin1String(kMarcaPastaCompleta))) return true;
  if (!QDir(pasta).exists()) return Baixar(nome);
  const bool online = TemInternet ? TemInternet() : kv::core::TemInternet(false);
  if (online && BaixarPacote(nome)) return true;
  // Offline or a failed fetch: the folder that was there is kept and used as it is, rather than
  // stopping the program for a folder that most likely is whole.
  Registrar("A pasta " + nome + " não tem a marca de pasta completa e não pôde ser baixada de novo; usada como está.",
            "GarantirDependencia");
  return true;
}

bool TAtualizacao::Baixar(const std::string& nome) {
  const bool online = TemInternet ? TemInternet() : kv::core::TemInternet(false);
  if (!online) {
    if (AvisoSemInternetDependencias) AvisoSemInternetDependencias();
    return false;
  }
  return BaixarPacote(nome);
}

bool TAtualizacao::BaixarPacote(const std::string& nome) {
  const std::string pacote = nome + ".zip";
  const std::string url = RepositorioUrl + "/korvessaLocal/" + pacote;
  const std::string arquivo = PastaPrograma + pacote;
  std::string erro;
  if (!BaixarArquivoSilencioso(url, arquivo, &erro)) {
    AvisarFalhaDownload(url, erro);
    return false;
  }
  // Unpacked into a scratch folder first; the runtime folder is renamed into place only when the whole
  // package came out, so a package that fails half-way (a CRC error, a full disk) leaves nothing
  // behind and is fetched again at the next start.
  const QString temporaria = Q(PastaPrograma + ".extraindo-" + pacote);
  QDir(temporaria).removeRecursively();
  auto limpar = qScopeGuard([&] { QDir(temporaria).removeRecursively(); });
  if (!ExtrairPacote(arquivo, temporaria.toStdString(), &erro)) {
    Registrar(erro, "ExtrairPacote");
    return false;
  }
  // The package must yield what it is named for.
  const QString origem = temporaria + QLatin1Char('/') + Q(nome);
  const QString destino = Q(PastaPrograma + nome);
  if (!QDir(origem).exists()) {
    Registrar("O pacote " + pacote + " não contém a pasta " + nome, "ExtrairPacote");
    return false;
  }
  {
    // The marker goes in before the rename, so the folder never shows up complete without it.
    QFile marca(origem + QLatin1Char('/') + QLatin1String(kMarcaPastaCompleta));
    if (!marca.open(QIODevice::WriteOnly) || marca.write(QByteArray::fromStdString(pacote + "\n")) < 0 ||
        !marca.flush()) {
      Registrar("Não foi possível gravar " + marca.fileName().toStdString() + ": " + marca.errorString().toStdString(),
                "ExtrairPacote");
      return false;
    }
  }
  QDir().mkpath(QFileInfo(destino).absolutePath());
  // A folder an older version left without its marker moves aside first and goes once the new one is in.
  const QString antiga = Q(PastaPrograma + ".antiga-" + pacote);
  QDir(antiga).removeRecursively();
  const bool havia = QDir(destino).exists();
  if (havia && !QDir().rename(destino, antiga)) {
    Registrar("Não foi possível substituir a pasta " + destino.toStdString(), "ExtrairPacote");
    return false;
  }
  if (!QDir().rename(origem, destino)) {
    Registrar("Não foi possível mover " + origem.toStdString() + " para " + destino.toStdString(), "ExtrairPacote");
    if (havia) QDir().rename(antiga, destino);
    return false;
  }
  if (havia) QDir(antiga).removeRecursively();
  return true;
}

std::string TAtualizacao::UrlRepositorioAtualizacao() const {
  return RepositorioUrl + (Ambiente == "S" ? "/korvessaLocalSandbox" : "/korvessaLocal");
}

std::string TAtualizacao::NomePacoteAtualizacao() const {
  return (Ambiente == "S" ? "KorvessaSandbox" : "Korvessa") + std::to_string(FEstado.VersaoRepositorio) + ".zip";
}

void TAtualizacao::ConsultarVersaoKorvessa(bool avisarSemAtualizacao) {
  FEstado = TEstadoVersao{};
  FEstado.VersaoRepositorio = VersaoPrograma;
  // Both checks (the start's, on the splash's worker, and the menu's) wait up to 60 s for the repository.
  HttpOpcoes opcoes;
  opcoes.conexaoTimeoutMs = opcoes.respostaTimeoutMs = 60000;
  const HttpResposta r = HttpGet(UrlRepositorioAtualizacao() + "/versao.json", opcoes);
  if (r.Sucesso()) {
    bool ok = false;
    const Json j = ParseJson(r.conteudo, &ok);
    if (ok && j.is_object()) {
      FEstado.VersaoRepositorio = DigitosComoInteiro(j, "versao", VersaoPrograma);
      FEstado.VersaoMinima = DigitosComoInteiro(j, "versao_minima", 0);
      FEstado.NovaVersaoDisponivel = VersaoPrograma < FEstado.VersaoRepositorio;
      FEstado.AtualizacaoObrigatoria =
          FEstado.NovaVersaoDisponivel && FEstado.VersaoMinima > 0 && VersaoPrograma < FEstado.VersaoMinima;
      LimparPacotesAntigos();
      if (FEstado.NovaVersaoDisponivel) BaixarPacotesAtualizacao();
    }
  }
  if (FEstado.NovaVersaoDisponivel) {
    if (AnunciarNovaVersao) AnunciarNovaVersao(FEstado.VersaoRepositorio);
  } else if (avisarSemAtualizacao && AvisarSemAtualizacao) {
    // Also after no answer or an unreadable version file: the check's steps say nothing happens then,
    // its failure rules say a manual check is still answered; the operator who asked gets an answer.
    AvisarSemAtualizacao();
  }
}

void TAtualizacao::LimparPacotesAntigos() {
  const QDir dir(Q(PastaPrograma));
  const std::string atual = Lower(NomePacoteAtualizacao());
  for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")}, QDir::Files)) {
    const std::string nome = f.fileName().toStdString();
    if (!EhPacoteAtualizacao(nome) || Lower(nome) == atual) continue;
    QFile::remove(f.absoluteFilePath());
  }
}

bool TAtualizacao::BaixarPacotesAtualizacao() {
  const std::string arquivo = PastaPrograma + NomePacoteAtualizacao();
  if (!QFile::exists(Q(arquivo))) {
    std::string erro;
    const std::string url = UrlRepositorioAtualizacao() + "/linux64/Korvessa.zip";
    if (!BaixarArquivoSilencioso(url, arquivo, &erro)) AvisarFalhaDownload(url, erro);
  }
  return QFile::exists(Q(arquivo));
}

namespace {

// The unpacked executable answers "--version" with exit status 0 within 10 seconds.
bool ExecutavelResponde(const std::string& caminho) {
  if (::access(caminho.c_str(), X_OK) != 0) return false;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(Q(caminho), {QStringLiteral("--version")});
  if (!p.waitForStarted(5000)) return false;
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(1000);
    return false;
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

bool TAtualizacao::SubstituirExecutaveis() {
  const std::string pacote = PastaPrograma + NomePacoteAtualizacao();
  if (!QFile::exists(Q(pacote))) return false;
  const QString exe = Q(CaminhoExecutavel);
  const QString antigo = exe + QStringLiteral("_old");
  QFile::remove(antigo);
  if (!QFile::rename(exe, antigo)) {
    Registrar("Não foi possível renomear " + CaminhoExecutavel, "SubstituirExecutaveis");
    return false;
  }
  std::string erro;
  const std::string pasta = QFileInfo(exe).absolutePath().toStdString();
  bool ok = ExtrairPacote(pacote, pasta, &erro) && ExecutavelResponde(CaminhoExecutavel);
  if (!ok) {
    Registrar(erro.empty() ? "O executável do pacote não respondeu" : erro, "SubstituirExecutaveis");
    QFile::remove(exe);
    QFile::rename(antigo, exe);
  }
  return ok;
}

TAtualizacao& Atualizacao() {
  static TAtualizacao a;
  return a;
}

}  // namespace kv::core
