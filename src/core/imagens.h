// The picture cache of product photos, company logos and sale-screen banners under the data folder:
// a picture is shown from its cached file when there is one, else downloaded on a worker and shown
// when the download completes.
//
// Invariants:
// - Cache files are named after a hash of the whole URL followed by its file name, so two pictures
//   whose addresses end alike never share a file (the print logo keeps its own name); product photos
//   are kept only as their 100 x 100 "resized_" copy, the downloaded original is always deleted.
// - A cached file that cannot be loaded is deleted and downloaded again at once (the print logo's
//   failure is reported to its caller instead).
// - Only a complete, 2xx download becomes a cache file; loading into the caller's picture happens on
//   the main thread.
// - Core draws nothing: the caller passes the routine that loads a file into its picture, and the
//   screens install the routine that scales one (RedimensionarImagem).
#pragma once

#include <functional>
#include <string>

namespace kv::core {

// Foto: a product photo at its own size (the image viewer), under "imagens/".
enum class TTipoImagem { Produto, Empresa, Banner, LogoImpressao, Foto };

// Loads the file into the caller's picture; false when the file is not a loadable picture.
using TCarregarArquivoImagem = std::function<bool(const std::string& arquivo)>;
// Scales `origem` to exactly width x height into `destino` (format by extension); false on failure.
using TRedimensionarImagem =
    std::function<bool(const std::string& origem, const std::string& destino, int largura, int altura)>;

void DefinirRedimensionadorImagem(TRedimensionarImagem r);
bool RedimensionarImagem(const std::string& origem, const std::string& destino, int largura, int altura);

// The cache file name of a URL: a hash of the whole URL, "_" and the URL's plain file name.
std::string NomeCacheUrl(const std::string& url);
// The cache folder (ending with "/") and the cached file of a URL.
std::string PastaCacheImagem(TTipoImagem tipo);
std::string ArquivoCacheImagem(TTipoImagem tipo, const std::string& url);

// Fills the caller's picture from the cache or, later, from a download. Called on the main thread.
void CarregarImagem(TTipoImagem tipo, const std::string& url, TCarregarArquivoImagem carregar);

// As CarregarImagem for a picture at its own size, cached in the caller's folder `pasta` (created
// when missing) under the same file name rule.
void CarregarImagemNaPasta(const std::string& pasta, const std::string& url, TCarregarArquivoImagem carregar);

inline void LoadProductPicturures(const std::string& url, TCarregarArquivoImagem c) {
  CarregarImagem(TTipoImagem::Produto, url, std::move(c));
}
inline void LoadEmpresaPicture(const std::string& url, TCarregarArquivoImagem c) {
  CarregarImagem(TTipoImagem::Empresa, url, std::move(c));
}
inline void LoadPicture(const std::string& url, TCarregarArquivoImagem c) {
  CarregarImagem(TTipoImagem::Banner, url, std::move(c));
}
inline void CarregaLogoEmpresa(const std::string& url, TCarregarArquivoImagem c) {
  CarregarImagem(TTipoImagem::LogoImpressao, url, std::move(c));
}

}  // namespace kv::core
