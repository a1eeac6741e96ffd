// Shared vocabulary of the receipt-printer driver: the enumerations of models, code pages, fonts,
// alignment, status and page-mode direction, the small sets built on them, the configuration objects
// read by the command sets, and the driver's exception families.
//
// Invariants:
// - Printer data are byte strings (`ByteString`): from the code-page conversion on nothing converts
//   them again, and every length on the printer path counts bytes.
// - A set of an enumeration holds bit n for ordinal n, 16 bits wide.
// - The QR settings are always within their bounds (`ErrorLevel` 0..3, `LarguraModulo` 1..16,
//   `Tipo` 1..2); their setters clamp.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace kv::printing {

using ByteString = std::string;

// The driver's own refusals (message only).
class EPosPrinterException : public std::runtime_error {
 public:
  explicit EPosPrinterException(const std::string& msg) : std::runtime_error(msg) {}
};

// Errors of the image conversion.
class EKrvImage : public std::runtime_error {
 public:
  explicit EKrvImage(const std::string& msg) : std::runtime_error(msg) {}
};

// Errors of the transport (a port that does not open, a failed write, a read time-out).
class EKrvDevice : public std::runtime_error {
 public:
  explicit EKrvDevice(const std::string& msg) : std::runtime_error(msg) {}
};

enum class TKrvPosPrinterModelo {
  ppTexto, ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscVox, ppEscDiebold, ppEscEpsonP2,
  ppCustomPos, ppEscPosStar, ppEscZJiang, ppEscGPrinter, ppEscDatecs, ppEscSunmi, ppExterno
};
constexpr int kNumModelos = 14;
const char* ModeloNome(TKrvPosPrinterModelo m);  // "ppEscPosEpson"

enum class TKrvPosPaginaCodigo { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };

enum class TKrvPosTipoCorte { ctTotal, ctParcial };

enum class TKrvPosTipoStatus {
  stErro, stApenasEscrita, stPoucoPapel, stSemPapel, stGavetaAberta, stImprimindo, stOffLine,
  stTampaAberta, stErroLeitura, stSlip, stMICR, stAguardandoSlip, stTOF, stBOF
};
constexpr int kNumTiposStatus = 14;
const char* StatusNome(TKrvPosTipoStatus s);  // "stSemPapel"

enum class TKrvPosTipoFonte {
  ftNormal, ftCondensado, ftExpandido, ftNegrito, ftSublinhado, ftInvertido, ftItalico, ftFonteB,
  ftAlturaDupla
};

enum class TKrvPosTipoAlinhamento { alEsquerda, alCentro, alDireita };

enum class TKrvPosDirecao {
  dirEsquerdaParaDireita, dirTopoParaBaixo, dirDireitaParaEsquerda, dirBaixoParaTopo
};

enum class TKrvPosOperacaoCheque { agcCancelado, agcConcluido, agcSleep, agcImpressao, agcLerCMC7 };

// A set of a small enumeration, bit n for ordinal n.
template <class E>
class EnumSet {
 public:
  EnumSet() = default;
  EnumSet(std::initializer_list<E> l) {
    for (E e : l) Incluir(e);
  }
  bool Tem(E e) const { return (bits_ >> static_cast<int>(e)) & 1u; }
  void Incluir(E e) { bits_ |= static_cast<uint16_t>(1u << static_cast<int>(e)); }
  void Excluir(E e) { bits_ &= static_cast<uint16_t>(~(1u << static_cast<int>(e))); }
  void Alternar(E e) { Tem(e) ? Excluir(e) : Incluir(e); }
  bool Vazio() const { return bits_ == 0; }
  uint16_t Bits() const { return bits_; }
  bool operator==(const EnumSet&) const = default;

 private:
  uint16_t bits_ = 0;
};

using TKrvPosFonte = EnumSet<TKrvPosTipoFonte>;
using TKrvPosPrinterStatus = EnumSet<TKrvPosTipoStatus>;

// Barcodes. `Altura` and `LarguraLinha` 0 mean the command set's default; `Margem` is kept only.
struct TKrvECFConfigBarras {
  bool MostrarCodigo = false;
  int32_t Altura = 0;
  int32_t LarguraLinha = 0;
  int32_t Margem = 0;
};

// QR codes; assignments are clamped.
class TKrvConfigQRCode {
 public:
  int32_t ErrorLevel() const { return errorLevel_; }
  int32_t LarguraModulo() const { return larguraModulo_; }
  int32_t Tipo() const { return tipo_; }
  void SetErrorLevel(int32_t v) { errorLevel_ = Limitar(v, 0, 3); }
  void SetLarguraModulo(int32_t v) { larguraModulo_ = Limitar(v, 1, 16); }
  void SetTipo(int32_t v) { tipo_ = Limitar(v, 1, 2); }

 private:
  static int32_t Limitar(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
  int32_t errorLevel_ = 0;
  int32_t larguraModulo_ = 4;
  int32_t tipo_ = 2;
};

// A logo stored in the printer's memory; `KeyCode2` 0 selects the older single-number commands.
struct TKrvConfigLogo {
  uint8_t FatorX = 1;
  uint8_t FatorY = 1;
  bool IgnorarLogo = false;
  uint8_t KeyCode1 = 32;
  uint8_t KeyCode2 = 32;
};

// Cash drawer pulse, in the printer's units, and the sense of its sensor.
struct TKrvConfigGaveta {
  bool SinalInvertido = false;
  uint8_t TempoOFF = 200;
  uint8_t TempoON = 50;
};

// Page mode region, in dots.
struct TKrvConfigModoPagina {
  TKrvPosDirecao Direcao = TKrvPosDirecao::dirEsquerdaParaDireita;
  uint8_t EspacoEntreLinhas = 0;
  int32_t Largura = 0;
  int32_t Altura = 0;
  int32_t Esquerda = 0;
  int32_t Topo = 0;
};

struct TKrvPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

}  // namespace kv::printing
