// The receipt-printer component: takes text marked up in the receipt tag language, converts it to the
// printer's code page, translates the tags into the selected model's command bytes and sends them
// through the device, with an optional log of everything sent. It also reads the printer's status
// and information, prints cheques, images and stored logos, and opens the cash drawer.
//
// Invariants:
// - Exactly one command set is current; it is replaced only by `SetModelo` (or an external one),
//   and a model change always leaves the component inactive.
// - `Inicializada` is true only while the printer is known to hold the initialisation sequence
//   since the last reset or port closure; `EnviarStringDevice` sends the sequence in front of the
//   first transmission that needs it.
// - `Buffer` is empty after every `Imprimir`, also after one that failed.
// - With `ControlePorta` the port is open only during a transmission, also when it fails.
// - The capability flags are -2 (not read) after every activation change, -1 where the port cannot
//   be read, else what the printer reported.
// - Not thread-safe: callers use it from one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printing/krv_pos_device.h"
#include "printing/krv_pos_printer_class.h"
#include "printing/krv_pos_types.h"
#include "printing/krv_tag_processor.h"

namespace kv::printing {

class TKrvPosPrinterHook;
class TKrvPosCheques;

// The text waiting to be printed, one line per entry; tells its owner of every change.
class TKrvPosBuffer {
 public:
  void Add(const std::string& linha);
  void SetText(const std::string& texto);  // splits at line breaks
  void Clear();
  int Count() const { return static_cast<int>(linhas_.size()); }
  const std::vector<std::string>& Linhas() const { return linhas_; }
  void Insert(int i, const std::string& linha);

 private:
  friend class TKrvPosPrinter;
  void Mudou() {
    if (OnChange) OnChange();
  }
  std::vector<std::string> linhas_;
  std::function<void()> OnChange;
};

class TKrvPosPrinter {
 public:
  TKrvPosPrinter();
  ~TKrvPosPrinter();
  TKrvPosPrinter(const TKrvPosPrinter&) = delete;
  TKrvPosPrinter& operator=(const TKrvPosPrinter&) = delete;

  // Stored settings.
  TKrvPosPrinterModelo Modelo() const { return modelo_; }
  void SetModelo(TKrvPosPrinterModelo valor);
  std::string Porta() const { return device_.Porta(); }
  void SetPorta(const std::string& porta) { device_.SetPorta(porta); }
  TKrvDevice& Device() { return device_; }
  TKrvPosPaginaCodigo PaginaDeCodigo = TKrvPosPaginaCodigo::pc850;
  int32_t ColunasFonteNormal = 48;
  uint8_t EspacoEntreLinhas = 0;
  TKrvECFConfigBarras ConfigBarras;
  TKrvConfigQRCode ConfigQRCode;
  TKrvConfigLogo ConfigLogo;
  TKrvConfigGaveta ConfigGaveta;
  TKrvConfigModoPagina ConfigModoPagina;
  int32_t LinhasEntreCupons = 0;
  bool CortaPapel = true;
  TKrvPosTipoCorte TipoCorte = TKrvPosTipoCorte::ctTotal;
  bool TraduzirTags() const { return tags_.TraduzirTags; }
  void SetTraduzirTags(bool v) { tags_.TraduzirTags = v; }
  bool IgnorarTags() const { return tags_.IgnorarTags; }
  void SetIgnorarTags(bool v) { tags_.IgnorarTags = v; }
  int32_t LinhasBuffer = 0;
  bool ControlePorta = false;
  bool VerificarImpressora = false;
  std::function<void(const std::string& linha, bool& tratado)> OnGravarLog;
  std::string ArqLOG;
  std::function<void(const ByteString& dados, bool& tratado)> OnEnviarStringDevice;
  std::function<void(TKrvPosPrinterStatus status, TKrvPosOperacaoCheque operacao, bool& cancelar)> OnAguardarCheque;
  // Remembers the current `OnEnviarStringDevice` as the default handler (after the stored
  // settings are loaded).
  void SettingsLoaded() { enviarPadrao_ = OnEnviarStringDevice; }

  // Run-time state.
  TKrvPosPrinterClass* PosPrinter() { return posPrinter_; }
  TKrvPosPrinterHook* Hook() { return hook_.get(); }
  bool Ativo() const { return ativo_; }
  void SetAtivo(bool v);
  TKrvTagProcessor& TagProcessor() { return tags_; }
  const TKrvListaTags& TagsNaoSuportadas() const { return posPrinter_->TagsNaoSuportadas; }
  TKrvPosBuffer& Buffer() { return buffer_; }
  int32_t Colunas() const;
  int32_t ColunasFonteExpandida() const;
  int32_t ColunasFonteCondensada() const;
  TKrvPosFonte FonteStatus{TKrvPosTipoFonte::ftNormal};
  TKrvPosTipoAlinhamento Alinhamento = TKrvPosTipoAlinhamento::alEsquerda;
  bool Inicializada = false;
  bool ModoPagina = false;
  int32_t TemGuilhotina();
  int32_t TemCheque();
  int32_t TemAutenticacao();
  int32_t TemMICR();
  ByteString LeituraCheque();
  TKrvPosPrinterClass* ModeloExterno() const { return modeloExterno_; }
  void SetModeloExterno(TKrvPosPrinterClass* valor);

  // Printing.
  void Ativar();
  void Desativar();
  void Imprimir(const std::string& texto = "", bool pulaLinha = false, bool decodificarTags = true,
                bool codificarPagina = true, int copias = 1);
  void ImprimirLinha(const std::string& texto);
  void ImprimirCmd(const ByteString& cmd);
  void Inicializar();
  void Reset();
  void Zerar();
  void PularLinhas(int32_t numLinhas = 0);
  void CortarPapel(bool parcial = false);
  void AbrirGaveta(int32_t numGaveta = 1);
  void RetornarTags(std::vector<std::string>& lista, bool incluiAjuda = true) const;
  void ImprimirTags();
  int32_t CalcularAlturaTexto(int32_t linhas) const;
  int32_t CalcularLinhasAltura(int32_t altura) const;
  ByteString CodificarPaginaDeCodigo(const ByteString& texto) const;
  ByteString DecodificarTags(const ByteString& texto);
  void EnviarStringDevice(const ByteString& dados);
  void GravarLog(const std::string& linha, bool traduz = false, bool adicionaTempo = true);
  void AtivarPorta();
  void DesativarPorta();

  // Tag translation helpers.
  ByteString AjustarCodBarras(const ByteString& codigo, const std::string& tag) const;
  int32_t CalcularAlturaQRCode(const ByteString& dados) const;
  std::string ConfigurarRegiaoModoPagina(int32_t esquerda, int32_t topo, int32_t altura, int32_t largura,
                                         TKrvPosDirecao direcao) const;

  // Status, information and raw exchanges.
  bool PodeLerDaPorta() const;
  TKrvPosPrinterStatus LerStatusImpressora(int tentativas = 1);
  std::string LerInfoImpressora();
  ByteString TxRx(const ByteString& cmd, uint8_t bytesToRead = 0, int timeoutMs = 0, bool waitForTerminator = false);

  // Cheques, images and stored logos.
  TKrvPosCheques& PosCheques() { return *cheques_; }
  void ImprimirCheque(int32_t codBanco, double valor, int ano, int mes, int dia, const std::string& favorecido,
                      const std::string& cidade, const std::string& complemento, bool lerCMC7 = false,
                      int segundosEspera = 5);
  void ImprimirTextoCheque(int32_t x, int32_t y, const std::string& texto, bool aguardaCheque = false,
                           int segundosEspera = 5);
  void EjetarCheque();
  void LerCMC7(bool aguardaCheque = true, int segundosEspera = 5);
  void ImprimirImagemStream(const ByteString& bmp);
  void ImprimirImagemArquivo(const std::string& arquivo);
  void ImprimirImagemRasterStr(const ByteString& raster, int32_t largura, int32_t altura);
  void ImprimirLogo(int akc1 = -1, int akc2 = -1, int fatorX = -1, int fatorY = -1);
  void GravarLogoStream(const ByteString& bmp, int akc1 = -1, int akc2 = -1);
  void GravarLogoArquivo(const std::string& arquivo, int akc1 = -1, int akc2 = -1);
  void ApagarLogo(int akc1 = -1, int akc2 = -1);
  bool ValidaLogoBmp(const std::string& arquivo) const;

  // Pause after cut and drawer commands (500 ms; a preview or a test may shorten it).
  int PausaComandosMs = 500;

 private:
  void DoTraduzirTag(const std::string& tag, ByteString& traduzida);
  void DoTraduzirTagBloco(const std::string& tag, const ByteString& conteudo, ByteString& traduzido);
  ByteString TraduzirBmp(const ByteString& conteudo);
  void AoMudarBuffer();
  void LerCapacidades();
  void EscolherHook();
  void LiberarHook();
  void ZerarCapacidades();
  bool AguardarCheque(TKrvPosOperacaoCheque operacao);
  ByteString RegiaoCheque();
  ByteString TextoNaPosicaoCheque(const std::string& texto, TKrvPoint pos);
  std::string LogStatus(TKrvPosPrinterStatus s) const;
  void Pausa(int ms) const;

  TKrvDevice device_;
  TKrvTagProcessor tags_;
  TKrvPosBuffer buffer_;
  std::unique_ptr<TKrvPosCheques> cheques_;
  std::unique_ptr<TKrvPosPrinterClass> proprio_;  // the current command set unless external
  TKrvPosPrinterClass* posPrinter_ = nullptr;
  TKrvPosPrinterClass* modeloExterno_ = nullptr;
  std::unique_ptr<TKrvPosPrinterHook> hook_;
  TKrvPosPrinterModelo modelo_ = TKrvPosPrinterModelo::ppTexto;
  std::function<void(const ByteString&, bool&)> enviarPadrao_;
  bool ativo_ = false;
  int32_t temGuilhotina_ = -2, temCheque_ = -2, temAutenticacao_ = -2, temMICR_ = -2;
  bool cancelarEspera_ = false;
};

// The stored settings of the program's one component (held by the data module): model CustomPos,
// UTF-8, barcodes without text and default sizes, QR model 2 / module 5 / level L, 5 lines between
// receipts, port control on; then remembers the default send handler.
void AplicarConfiguracaoPadrao(TKrvPosPrinter& p);

// Makes control bytes readable for the log: "[ESC]", "[LF]", "[200]".
std::string TraduzirControles(const ByteString& s);

// Creates the command set of a model (ppExterno and unknown values give the plain-text set).
std::unique_ptr<TKrvPosPrinterClass> CriarComandoSet(TKrvPosPrinterModelo modelo, TKrvPosPrinter* dono);

}  // namespace kv::printing
