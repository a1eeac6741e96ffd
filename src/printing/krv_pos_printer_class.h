// The command-set base: the command table of fixed printer commands, the column ratios of the
// condensed and expanded fonts, and the virtual operations that build every other printer command
// and read status and information back. The base itself is the plain-text model: it knows no
// printer commands, so built commands are empty and barcode or QR data pass through as text.
//
// Invariants:
// - A command set never writes printer bytes itself and never writes the component's state
//   (except where a model says so); every command is computed from its arguments, the command
//   table and the component's configuration at the moment of the call.
// - An empty command-table field means the printer has no such command; sending it sends nothing.
// - `Info` holds name=value lines, one per name.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "printing/krv_pos_types.h"

namespace kv::printing {

class TKrvPosPrinter;

struct TKrvPosComandos {
  ByteString Beep, AlinhadoCentro, AlinhadoDireita, AlinhadoEsquerda, CorteParcial,
      DesligaAlturaDupla, DesligaInvertido, DesligaModoPagina, EspacoEntreLinhasPadrao, ImprimePagina,
      LigaAlturaDupla, LigaInvertido, FonteNormal, LigaCondensado, CorteTotal, EspacoEntreLinhas,
      LigaExpandido, DesligaCondensado, DesligaExpandido, DesligaItalico, DesligaNegrito,
      DesligaSublinhado, FonteA, FonteB, LigaItalico, LigaModoPagina, LigaNegrito, LigaSublinhado;
  ByteString PuloDeLinha = "\x0A";
  ByteString PuloDePagina = "\x0C";
  ByteString Zera;
  void Clear() { *this = TKrvPosComandos(); }
};

struct TKrvPosRazaoColunaFonte {
  double Condensada = 0.75;
  double Expandida = 2.0;
};

// An ordered name=value list.
class TKrvInfoList {
 public:
  void Clear() { itens_.clear(); }
  void Set(const std::string& nome, const std::string& valor);
  std::string Valor(const std::string& nome) const;  // empty when missing
  bool Tem(const std::string& nome) const;
  std::string Texto() const;  // "name=value\n" per line
  size_t Count() const { return itens_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> itens_;
};

// An ordered list of tag names.
class TKrvListaTags {
 public:
  void Add(const std::string& t) { itens_.push_back(t); }
  void Remove(const std::string& t);
  bool Contem(const std::string& t) const;
  const std::vector<std::string>& Itens() const { return itens_; }

 private:
  std::vector<std::string> itens_;
};

class TKrvPosPrinterClass {
 public:
  explicit TKrvPosPrinterClass(TKrvPosPrinter* owner);
  virtual ~TKrvPosPrinterClass() = default;

  TKrvPosComandos Cmd;
  TKrvPosRazaoColunaFonte RazaoColunaFonte;
  TKrvListaTags TagsNaoSuportadas;
  TKrvInfoList Info;
  std::string ModeloStr = "Texto";
  TKrvPosPrinter* PosPrinter = nullptr;

  virtual void AntesDecodificar(ByteString& texto) {}
  virtual void AdicionarBlocoResposta(const ByteString& conteudo) {}
  virtual void DepoisDecodificar(ByteString& texto) {}
  virtual bool TraduzirTag(const std::string& tag, ByteString& traduzida) { return false; }
  virtual bool TraduzirTagBloco(const std::string& tag, const ByteString& conteudo, ByteString& traduzido) {
    return false;
  }
  virtual ByteString ComandoCodBarras(const std::string& tag, const ByteString& codigo) { return codigo; }
  virtual ByteString ComandoQrCode(const ByteString& codigo) { return codigo; }
  virtual ByteString ComandoEspacoEntreLinhas(uint8_t espacos);
  virtual ByteString ComandoPaginaCodigo(TKrvPosPaginaCodigo pag) { return {}; }
  virtual ByteString ComandoGaveta(int32_t numGaveta) { return {}; }
  virtual ByteString ComandoInicializa();
  virtual ByteString ComandoPuloLinhas(int32_t nLinhas);
  virtual ByteString ComandoFonte(TKrvPosTipoFonte tipo, bool ligar);
  virtual ByteString ComandoConfiguraModoPagina() { return {}; }
  virtual ByteString ComandoPosicionaModoPagina(TKrvPoint p) { return {}; }
  virtual ByteString ComandoCarregaCheque(bool lerCMC7, uint8_t segundosEspera) { return {}; }
  virtual ByteString ComandoEjetarCheque() { return {}; }
  virtual void Configurar() {}
  virtual void LerStatus(TKrvPosPrinterStatus& status) {}
  virtual std::string LerInfo() { return Info.Texto(); }
  virtual ByteString ComandoLerCMC7(uint8_t segundosEspera) { return {}; }
  virtual ByteString LeituraCheque() { return {}; }
  virtual ByteString ComandoImprimirImagemRasterStr(const ByteString& raster, int32_t largura, int32_t altura) {
    return {};
  }
  virtual ByteString ComandoLogo() { return {}; }
  virtual ByteString ComandoGravarLogoRasterStr(const ByteString& raster, int32_t largura, int32_t altura) {
    return {};
  }
  virtual ByteString ComandoApagarLogo() { return {}; }

  ByteString ComandoImprimirImagemArquivo(const std::string& arquivoBMP);
  ByteString ComandoImprimirImagemStream(const ByteString& bmp);
  ByteString ComandoGravarLogoArquivo(const std::string& arquivoBMP);
  ByteString ComandoGravarLogoStream(const ByteString& bmp);
  void ArquivoImagemToRasterStr(const std::string& arquivo, int32_t& largura, int32_t& altura,
                                ByteString& raster);
  void AdicionarInfo(const std::string& nome, const std::string& valor);
  void AdicionarInfoLogica(const std::string& nome, bool valor) { AdicionarInfo(nome, valor ? "1" : "0"); }

 protected:
  // A request whose reply is only informative: a transport error gives an empty reply.
  ByteString PedirSemErro(const ByteString& req, uint8_t bytes, bool terminador);
  // For printers that keep a single logo: raises unless the logo is KeyCode1=1, KeyCode2=0, naming
  // `quem` in the message.
  void ExigirLogoUnico(const std::string& quem);
};

// Byte helpers shared by the command sets.
inline bool Bit(uint8_t v, int n) { return (v >> n) & 1; }
inline ByteString B(std::initializer_list<int> bytes) {
  ByteString s;
  for (int b : bytes) s.push_back(static_cast<char>(b & 0xFF));
  return s;
}
inline ByteString Byte(int v) { return ByteString(1, static_cast<char>(v & 0xFF)); }
inline ByteString LE16(int32_t v) { return B({v & 0xFF, (v >> 8) & 0xFF}); }
inline ByteString LE32(int64_t v) {
  return B({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
            static_cast<int>((v >> 24) & 0xFF)});
}

}  // namespace kv::printing
