#include "core/imagens.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <mutex>
#include <vector>

#include "core/arquivos.h"
#include "core/conectividade.h"
#include "core/download.h"
#include "core/downloads_segundo_plano.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"

namespace kv::core {

namespace {

std::mutex g_mutex;
TRedimensionarImagem g_redimensionar;

bool Exists(const std::string& f) { return QFile::exists(QString::fromStdString(f)); }
void Remove(const std::string& f) { QFile::remove(QString::fromStdString(f)); }

bool TryLoad(const TCarregarArquivoImagem& carregar, const std::string& f) {
  try {
    return carregar(f);
  } catch (...) {
    return false;
  }
}

// The file the worker downloads into.
std::string DownloadTarget(TTipoImagem tipo, const std::string& url) {
  if (tipo == TTipoImagem::Produto) return PastaCacheImagem(tipo) + NomeCacheUrl(url);
  return ArquivoCacheImagem(tipo, url);
}

// Pictures waiting for a download under way, by the file it downloads into. Several tiles often show
// one photo (a product and its boxes); they share one download, so no two workers ever write or delete
// the same cache file.
std::map<std::string, std::vector<TCarregarArquivoImagem>> g_aguardando;

void BaixarPara(TTipoImagem tipo, const std::string& url, const std::string& destino, TCarregarArquivoImagem carregar) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& fila = g_aguardando[destino];
    fila.push_back(std::move(carregar));
    if (fila.size() > 1) return;
  }
  // On the downloads' own workers: a picture host that never answers holds none of the program's.
  BaixarEmSegundoPlano(
      [url, destino] {
        // The server engine's internet probe (HaveConnection) decides; the download waits 10 s for
        // the host and 60 s for the answer (it runs on a worker: nothing waits on it).
        if (!TemInternet(false)) return;
        BaixarArquivoSilencioso(url, destino, nullptr, 10000, 60000);
      },
      [tipo, url, destino] {
        std::vector<TCarregarArquivoImagem> fila;
        {
          std::lock_guard<std::mutex> lock(g_mutex);
          auto it = g_aguardando.find(destino);
          if (it != g_aguardando.end()) {
            fila = std::move(it->second);
            g_aguardando.erase(it);
          }
        }
        if (!Exists(destino)) return;
        if (tipo == TTipoImagem::Produto) {
          const std::string resized = ArquivoCacheImagem(tipo, url);
          const bool ok = RedimensionarImagem(destino, resized, 100, 100);
          Remove(destino);
          if (!ok) {
            Remove(resized);
            return;
          }
          for (const auto& c : fila)
            if (!TryLoad(c, resized)) {
              Remove(resized);
              return;
            }
          return;
        }
        bool carregou = true;
        for (const auto& c : fila) carregou = TryLoad(c, destino) && carregou;
        if (!carregou && tipo == TTipoImagem::Banner) Remove(destino);
      });
}

void Baixar(TTipoImagem tipo, const std::string& url, TCarregarArquivoImagem carregar) {
  BaixarPara(tipo, url, DownloadTarget(tipo, url), std::move(carregar));
}

}  // namespace

void DefinirRedimensionadorImagem(TRedimensionarImagem r) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_redimensionar = std::move(r);
}

bool RedimensionarImagem(const std::string& origem, const std::string& destino, int largura, int altura) {
  TRedimensionarImagem r;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    r = g_redimensionar;
  }
  if (!r) return false;
  try {
    return r(origem, destino, largura, altura);
  } catch (...) {
    return false;
  }
}

std::string PastaCacheImagem(TTipoImagem tipo) {
  const std::string base = PegarDiretorioAplicacao();
  switch (tipo) {
    case TTipoImagem::Produto: return base + "produto_fotos/";
    case TTipoImagem::Banner: return base + "imagens/banner/";
    case TTipoImagem::Foto: return base + "imagens/";
    default: return base + "imagens/empresa/";
  }
}

std::string NomeCacheUrl(const std::string& url) {
  // Two addresses ending in the same name ("…/1/foto.jpg", "…/2/foto.jpg") are two pictures.
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Sha1).toHex().left(16);
  std::string nome = ExtrairNomeArquivoUrl(url);
  // Only a plain file name is kept after the hash: no folder part, nothing outside the cache.
  if (nome.empty() || nome == "." || nome == ".." || nome.find_first_of("/\\") != std::string::npos) nome = "imagem";
  return hash.toStdString() + "_" + nome;
}

std::string ArquivoCacheImagem(TTipoImagem tipo, const std::string& url) {
  switch (tipo) {
    case TTipoImagem::Produto: return PastaCacheImagem(tipo) + "resized_" + NomeCacheUrl(url);
    case TTipoImagem::LogoImpressao: {
      const std::string nome = ExtrairNomeArquivoUrl(url);
      return PastaCacheImagem(tipo) + QFileInfo(QString::fromStdString(nome)).completeBaseName().toStdString() + ".bmp";
    }
    default: return PastaCacheImagem(tipo) + NomeCacheUrl(url);
  }
}

void CarregarImagem(TTipoImagem tipo, const std::string& url, TCarregarArquivoImagem carregar) {
  if (url.find_first_not_of(" \t") == std::string::npos || !carregar) return;
  QDir().mkpath(QString::fromStdString(PastaCacheImagem(tipo)));
  const std::string cached = ArquivoCacheImagem(tipo, url);
  if (Exists(cached)) {
    if (tipo == TTipoImagem::LogoImpressao) {
      // The print layouts report a logo that cannot be loaded; the damaged copy goes all the same (left
      // behind, it failed every print and was never fetched again).
      bool carregou = false;
      try {
        carregou = carregar(cached);
      } catch (...) {
        Remove(cached);
        throw;
      }
      if (!carregou) Remove(cached);
      return;
    }
    if (TryLoad(carregar, cached)) return;
    // A damaged copy goes; a banner is fetched again at once, a product or company picture at its
    // next call.
    Remove(cached);
    if (tipo != TTipoImagem::Banner) return;
  }
  Baixar(tipo, url, std::move(carregar));
}

void CarregarImagemNaPasta(const std::string& pasta, const std::string& url, TCarregarArquivoImagem carregar) {
  if (url.find_first_not_of(" \t") == std::string::npos || !carregar || pasta.empty()) return;
  std::string destino = pasta;
  if (destino.back() != '/' && destino.back() != '\\') destino += '/';
  QDir().mkpath(QString::fromStdString(destino));
  destino += NomeCacheUrl(url);
  if (Exists(destino)) {
    if (TryLoad(carregar, destino)) return;
    // A damaged copy goes and is fetched again at the next call.
    Remove(destino);
    return;
  }
  BaixarPara(TTipoImagem::Foto, url, destino, std::move(carregar));
}

}  // namespace kv::core
