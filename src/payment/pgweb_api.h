// The binding of the PayGo Web payment library: finds and loads the library by its C entry points,
// starts and ends it, runs one transaction at a time through its execute loop (answering its data
// requests through the events and the PIN pad), collects what it reports, confirms or reverses, and
// runs its idle processing.
//
// Invariants:
// - Every library call is logged as its export name with its arguments, then two spaces and the return
//   code's name.
// - `EmTransacao` is true from a successful PW_iNewTransac until ExecutarTransacao ends; a failed
//   opening leaves it false.
// - PW_iIdleProc never runs while a transaction is open: a timer tick during one is skipped and
//   re-armed at the transaction's end; a due time found by that end is called once, after it.
// - After ExecutarTransacao, DadosDaTransacao holds one "code=value" line per PWINFO code with a value
//   (escaped) and last the line of code 0 with the final return code.
// - Errors are EKrvTEFPayGoWeb, logged first ("EKrvTEFPayGoWeb: " + message).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "payment/krv_tef_comum.h"
#include "payment/krv_tef_paygo_comum.h"
#include "payment/pgweb_lib.h"

namespace kv::payment {

enum class TKrvTEFPGWebAPIExibicaoQRCode { qreNaoSuportado, qreAuto, qreExibirNoPinPad, qreExibirNoCheckOut };
enum class TKrvTEFPGWebAPITerminalMensagem { tmTodas, tmOperador, tmCliente };
enum class TKrvTEFPGWebAPIOperacaoPinPad {
  ppGetCard, ppGetPIN, ppGetData, ppGoOnChip, ppFinishChip, ppConfirmData, ppGenericCMD, ppDataConfirmation,
  ppDisplay, ppGetUserData, ppWaitEvent, ppRemoveCard, ppGetPINBlock, ppTestKey, ppLerQRCode
};
const char* NomeOperacaoPinPad(TKrvTEFPGWebAPIOperacaoPinPad op);
const char* NomeTerminalMensagem(TKrvTEFPGWebAPITerminalMensagem t);

// A typed field the library asks for.
struct TKrvTEFPGWebAPIDefinicaoCampo {
  std::string Titulo, MascaraDeCaptura;
  uint8_t TiposEntradaPermitidos = 0;
  int TamanhoMinimo = 0, TamanhoMaximo = 0;
  uint32_t ValorMinimo = 0, ValorMaximo = 0;
  bool OcultarDadosDigitados = false;
  uint8_t ValidacaoDado = 0;
  bool AceitaNulo = false;
  std::string ValorInicial;
  bool bTeclasDeAtalho = false;
  std::string MsgValidacao, MsgConfirmacao, MsgDadoMaior, MsgDadoMenor;
  uint8_t TipoEntradaCodigoBarras = 0;
  bool OmiteMsgAlerta = false;
};

// A fixed-length zero-terminated text field of the record, taken to UTF-8.
std::string TextoCampo(const char* campo, std::size_t tamanho);
template <std::size_t N>
std::string TextoCampo(const char (&campo)[N]) { return TextoCampo(campo, N); }

class TKrvTEFPGWebAPI {
 public:
  TKrvTEFPGWebAPI();
  ~TKrvTEFPGWebAPI();
  TKrvTEFPGWebAPI(const TKrvTEFPGWebAPI&) = delete;
  TKrvTEFPGWebAPI& operator=(const TKrvTEFPGWebAPI&) = delete;

  // Configuration.
  const std::string& DiretorioTrabalho() const { return diretorioTrabalho_; }
  void SetDiretorioTrabalho(const std::string& v);
  std::string PathLib;
  const std::string& SoftwareHouse() const { return softwareHouse_; }
  void SetSoftwareHouse(const std::string& v);
  const std::string& NomeAplicacao() const { return nomeAplicacao_; }
  void SetNomeAplicacao(const std::string& v);
  const std::string& VersaoAplicacao() const { return versaoAplicacao_; }
  void SetVersaoAplicacao(const std::string& v);
  const std::string& NomeEstabelecimento() const { return nomeEstabelecimento_; }
  void SetNomeEstabelecimento(const std::string& v);
  const std::string& CNPJEstabelecimento() const { return cnpjEstabelecimento_; }
  void SetCNPJEstabelecimento(const std::string& v);
  const std::string& PontoCaptura() const { return pontoCaptura_; }
  void SetPontoCaptura(const std::string& v);
  const std::string& EnderecoIP() const { return enderecoIP_; }
  void SetEnderecoIP(const std::string& v) { enderecoIP_ = Trim(v); }
  const std::string& PortaTCP() const { return portaTCP_; }
  void SetPortaTCP(const std::string& v) { portaTCP_ = Trim(v); }
  int PortaPinPad = 0;
  int16_t Ambiente = -1;
  int16_t Idioma = 0;
  bool SuportaSaque = false, SuportaDesconto = false, SuportaViasDiferenciadas = true, ImprimeViaClienteReduzida = false,
       UtilizaSaldoTotalVoucher = false, RemocaoCartaoPinPad = false, ExibeMensagemCheckout = true;
  TKrvTEFPGWebAPIExibicaoQRCode ExibicaoQRCode = TKrvTEFPGWebAPIExibicaoQRCode::qreAuto;
  std::string MensagemPinPad;
  bool ConfirmarTransacoesPendentesNoHost = true;
  bool PerguntarCartaoDigitadoAposCancelarLeitura = false;
  bool AtualizaPGWebLibAutomaticamente = true;

  // State.
  bool Carregada() const { return carregada_; }
  bool Inicializada() const { return inicializada_; }
  bool EmTransacao() const { return emTransacao_; }
  TKrvTEFParametros DadosDaTransacao;
  TKrvTEFParametros ParametrosAdicionais;
  bool UsouPinPad = false;
  std::string NomeImagemNoPinPad;
  std::string UltimoQRCode;
  double TempoOcioso() const { return tempoOcioso_; }
  // Milliseconds the idle timer is armed for; 0 when it is not armed.
  int IntervaloOciosoArmado() const;

  // Events.
  std::function<void(const std::string& linha, bool& tratado)> OnGravarLog;
  std::function<void(const std::string& titulo, const std::vector<std::string>& opcoes, int& item, bool& cancelado)>
      OnExibeMenu;
  std::function<void(TKrvTEFPGWebAPIDefinicaoCampo& def, std::string& resposta, bool& validado, bool& cancelado)>
      OnObtemCampo;
  std::function<void(const std::string& msg, TKrvTEFPGWebAPITerminalMensagem terminal, int ms)> OnExibeMensagem;
  std::function<void(const std::string& dados)> OnExibeQRCode;
  std::function<void(TKrvTEFPGWebAPIOperacaoPinPad op, bool& cancelar)> OnAguardaPinPad;
  std::function<void(uint32_t& status, const std::string& reqNum, const std::string& locRef, const std::string& extRef,
                     const std::string& virtMerch, const std::string& authSyst)>
      OnAvaliarTransacaoPendente;

  // Start and end.
  void Inicializar();
  void DesInicializar();
  std::string LibFullName();
  std::string ObterInfo(uint16_t iINFO);
  void ExibirMensagemPinPad(const std::string& msg);
  void DefinirMensagemPinPad(const std::string& mensagem, const std::string& nomeImagem);
  std::string VersaoLib();
  bool EstaInstalado();
  void GravarLog(const std::string& linha, bool traduz = false);

  // One transaction.
  void IniciarTransacao(uint8_t iOPER, const std::vector<std::string>* parametros = nullptr);
  void AdicionarParametro(uint16_t iINFO, const std::string& valor);
  void AdicionarParametro(const std::string& linhaChaveValor);
  bool ExecutarTransacao();
  void ObterDadosDaTransacao();
  void FinalizarTransacao(uint32_t status, const std::string& reqNum, const std::string& locRef,
                          const std::string& extRef, const std::string& virtMerch, const std::string& authSyst);
  void EstornarTransacaoEmAndamento();
  void TratarTransacaoPendente();
  int16_t AbortarTransacao();

  // Validation of a typed answer (the answer may come back reduced to its digits); empty when valid.
  static std::string ValidarRespostaCampo(std::string& resposta, const TKrvTEFPGWebAPIDefinicaoCampo& def);
  static bool ValidarModulo10(const std::string& texto);
  static uint32_t CapacidadesAutomacao(const TKrvTEFPGWebAPI& api);

  // The idle processing's handler (the timer's tick).
  void OnTimerOcioso();
  void AjustarTempoOcioso(const std::string& tempo = {});

 private:
  struct Entrada;
  void LoadDLLFunctions();
  void ReleaseDLLFunctions();
  void VerificarCarregada();
  // Logs and raises `msg`. Every caller passes a text that is not blank: a blank library message is
  // replaced by the code's name, or goes through LevantarSeTexto, which raises nothing for it.
  [[noreturn]] void LevantarExcecao(const std::string& msg);
  void LevantarSeTexto(const std::string& msg);
  std::string ObterUltimoRetorno();
  void DefinirAmbiente(int16_t amb);
  void ExibirMensagem(const std::string& msg, TKrvTEFPGWebAPITerminalMensagem terminal, int ms);
  void SetEmTransacao(bool v);
  void AdicionarDadosObrigatorios();
  void SetPermiteAtualiza(bool v);
  std::string Log(const std::string& s) { GravarLog(s); return s; }

  int16_t ObterDados(PW_GetData* dados, int16_t n);
  bool ResponderComParametro(const PW_GetData& d);
  int16_t ObterDadoMenu(const PW_GetData& d);
  int16_t ObterDadoDigitado(const PW_GetData& d);
  int16_t ObterDadoCodBarras(const PW_GetData& d);
  bool ObterCampoDigitado(const PW_GetData& d, std::string& resposta);
  TKrvTEFPGWebAPIDefinicaoCampo MontarDefinicaoCampo(const PW_GetData& d);
  void LogPWGetData(const PW_GetData& d, int indice);
  int16_t ExecutarOperacaoPinPad(uint16_t indice, TKrvTEFPGWebAPIOperacaoPinPad op);
  int16_t AguardarEventoPinPad(TKrvTEFPGWebAPIOperacaoPinPad op);
  void ChamarAguardaPinPad(TKrvTEFPGWebAPIOperacaoPinPad op, bool& cancelar);
  int16_t ObterDadoCartao(const PW_GetData& d, uint16_t indice);
  int16_t ObterDadoCartaoDigitado(const PW_GetData& d);
  int16_t ObterDadoCheckout(const PW_GetData& d, bool qrcode);
  void ExibirQRCode(const std::string& dados);

  void ArmarTimer(int ms);
  void PararTimer();

  std::string diretorioTrabalho_, softwareHouse_, nomeAplicacao_, versaoAplicacao_, nomeEstabelecimento_,
      cnpjEstabelecimento_, pontoCaptura_, enderecoIP_, portaTCP_;
  bool carregada_ = false, inicializada_ = false;
  std::atomic<bool> emTransacao_{false};
  std::string versaoLib_;
  std::string libNome_;
  void* handle_ = nullptr;
  double tempoOcioso_ = 0;
  std::mutex chamadas_;  // held while a transaction talks to the library
  std::atomic<std::thread::id> donoChamadas_{};  // the thread holding chamadas_, none when free
  std::atomic<bool> ociosoAdiado_{false};  // a due idle call waiting for the transaction's lock to be released
  bool abortouNaCaptura_ = false;  // the capture aborted the transaction in progress on the PIN pad

  // Entry points.
  TPW_iInit xPW_iInit = nullptr;
  TPW_iGetResult xPW_iGetResult = nullptr;
  TPW_iNewTransac xPW_iNewTransac = nullptr;
  TPW_iAddParam xPW_iAddParam = nullptr;
  TPW_iExecTransac xPW_iExecTransac = nullptr;
  TPW_iConfirmation xPW_iConfirmation = nullptr;
  TPW_iSemArgumentos xPW_iIdleProc = nullptr;
  void* xPW_iGetOperations = nullptr;
  TPW_iPPEventLoop xPW_iPPEventLoop = nullptr;
  TPW_iSemArgumentos xPW_iPPAbort = nullptr;
  TPW_iPPIndice xPW_iPPGetCard = nullptr, xPW_iPPGetPIN = nullptr, xPW_iPPGetData = nullptr, xPW_iPPGoOnChip = nullptr,
                xPW_iPPFinishChip = nullptr, xPW_iPPConfirmData = nullptr, xPW_iPPGenericCMD = nullptr;
  TPW_iPPDisplay xPW_iPPDisplay = nullptr;
  TPW_iPPGetUserData xPW_iPPGetUserData = nullptr;
  void* xPW_iPPWaitEvent = nullptr;
  TPW_iSemArgumentos xPW_iPPRemoveCard = nullptr;
  void* xPW_iPPGetPINBlock = nullptr;
  TPW_iPPCommTest xPW_iPPCommTest = nullptr;
  void* xPW_iTransactionInquiry = nullptr;
  TPW_iPPIndice xPW_iPPDataConfirmation = nullptr, xPW_iPPTestKey = nullptr;
  void* xPW_iWaitConfirmation = nullptr;
  void* xPW_iGetOperationsEx = nullptr;
  TPW_iSemArgumentos xPW_End = nullptr;
  void *xPW_iPPLoadImage = nullptr, *xPW_iPPListImages = nullptr, *xPW_iPPDeleteImage = nullptr,
       *xPW_iPPDisplayLoadedImage = nullptr, *xPW_iPPKeepDisplayImage = nullptr;
  TPW_iSemArgumentos xPW_iPPEndDisplayImage = nullptr;
  TPW_iPPSetIdleImage xPW_iPPSetIdleImage = nullptr;
  void *xPW_iPPStartMenu = nullptr, *xPW_iPPAddMenuOption = nullptr, *xPW_iPPShowMenu = nullptr,
       *xPW_iPPEndMenu = nullptr;
  TPW_iSetEnvironment xPW_iSetEnvironment = nullptr;

  // The one-shot idle timer: waits on a thread of its own, runs its tick on the main thread.
  struct Ocioso {
    std::mutex m;
    std::condition_variable cv;
    int intervaloMs = 0;
    bool armado = false, fim = false;
    unsigned geracao = 0;
    std::atomic<bool> vivo{true};
  };
  std::shared_ptr<Ocioso> ocioso_;
  std::thread timerThread_;
};

}  // namespace kv::payment
