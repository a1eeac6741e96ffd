// The TEF component: the one object through which the program runs card transactions (payments,
// administrative operations, confirmations and reversals, pending transactions, PIN-pad messages),
// with the store of the current sale's responses mirrored as files in its working folder. The work
// with a particular payment library is a provider's (TKrvTEFAPIClassPayGoWeb).
//
// Invariants:
// - An operation runs wholly on the calling thread; the events are raised on it, synchronously.
// - An approved response that needs a confirmation is on disk ("Krv_NNN.tef", written to a temporary
//   name, synced and renamed) before the confirmation is sent, and is marked "S" in 899-001 after it.
// - A response file is deleted only once its transaction no longer needs it: never while it waits for
//   its confirmation, nor, for an approved payment, before the program has recorded it (899-600 "S").
// - A new response file takes the lowest free number.
// - Errors are EKrvTEFAPIErro, logged first ("EKrvTEFAPIErro: " + message).
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "payment/krv_tef_comum.h"

namespace kv::payment {

class EKrvTEFAPIErro : public EKrvTEFErro {
 public:
  using EKrvTEFErro::EKrvTEFErro;
};

enum class TKrvTEFAPITipo { tefApiNenhum, tefApiPayGoWeb };
enum class TKrvTEFAPIExibicaoQRCode { qrapiNaoSuportado, qrapiAuto, qrapiExibirPinPad, qrapiExibirAplicacao };
enum class TKrvTEFAPIOperacaoAPI {
  opapiFluxoAPI, opapiAguardaUsuario, opapiPinPad, opapiPinPadLerCartao, opapiPinPadDigitacao, opapiRemoveCartao,
  opapiLeituraQRCode
};
enum class TKrvTEFAPITela { telaTodas, telaOperador, telaCliente };
enum class TKrvTEFAPITiposEntrada { tedApenasLeitura, tedTodos, tedNumerico, tedAlfabetico, tedAlfaNum };
enum class TKrvTEFAPIValidacaoDado {
  valdNenhuma, valdNaoVazio, valdDigMod10, valdCPF, valdCNPJ, valdCPFouCNPJ, valdMesAno, valdDiaMesAno,
  valdDuplaDigitacao, valdSenhaGerente, valdSenhaLojista, valdSenhaTecnica, valdQuantidadeParcelas
};
enum class TKrvTEFAPITipoBarras { tbQualquer, tbDigitado, tbLeitor };
enum class TKrvTEFAPIAmbiente { ambNaoDefinido, ambHomologacao, ambProducao };
enum class TKrvTEFAPIIdioma { idPortugues, idIngles, idEspanhol };
enum class TKrvTEFAPIImagemPinPad { imgJPG, imgPNG };
// The PIN-pad data kinds, from dpDDD to dpCodigoProduto; the program reads none of them, so only the ends are named.
enum class TKrvTEFAPIDadoPinPad : int { dpDDD = 0, dpCodigoProduto = 52 };
enum class TKrvTEFAPIMetodo { tefmtdNenhuma, tefmtdPagamento, tefmtdCancelamento, tefmtdAdministrativa };

// The text trimmed, and cut to `maximo` characters when it is not 0.
std::string TextoAparado(const std::string& v, int maximo);

// A text setting trimmed (and cut to `Maximo` characters) as it is set.
template <int Maximo>
class TTextoAparado {
 public:
  TTextoAparado() = default;
  TTextoAparado(const std::string& v) : v_(TextoAparado(v, Maximo)) {}
  TTextoAparado(const char* v) : v_(TextoAparado(v, Maximo)) {}
  operator const std::string&() const { return v_; }
  const std::string& str() const { return v_; }

 private:
  std::string v_;
};

struct TKrvTEFAPIDadosAutomacao {
  TTextoAparado<128> NomeSoftwareHouse;
  std::string CNPJSoftwareHouse;
  TTextoAparado<128> NomeAplicacao, VersaoAplicacao;
  std::string ParamAplicacao, MensagemPinPad;
  bool SuportaSaque = false, SuportaDesconto = false, SuportaViasDiferenciadas = true, UtilizaSaldoTotalVoucher = false,
       ImprimeViaClienteReduzida = false;
  int MoedaISO4217 = 986;
  TKrvTEFAPIIdioma Idioma = TKrvTEFAPIIdioma::idPortugues;
  bool AutoAtendimento = false;
};
struct TKrvTEFAPIDadosEstabelecimento {
  std::string CNPJ;
  TTextoAparado<0> RazaoSocial;
};
struct TKrvTEFAPIDadosTerminal {
  std::string EnderecoServidor, CodEmpresa, CodFilial, CodTerminal, Operador, Senha, PortaPinPad, ParamComunicacao;
  TKrvTEFAPIAmbiente Ambiente = TKrvTEFAPIAmbiente::ambNaoDefinido;
  bool GravarLogTEF = false;
};

struct TKrvTEFAPIDefinicaoCampo {
  std::string TituloPergunta, MascaraDeCaptura;
  TKrvTEFAPITiposEntrada TipoDeEntrada = TKrvTEFAPITiposEntrada::tedTodos;
  int TamanhoMinimo = 0, TamanhoMaximo = 0;
  unsigned ValorMinimo = 0, ValorMaximo = 0;
  bool OcultarDadosDigitados = false;
  TKrvTEFAPIValidacaoDado ValidacaoDado = TKrvTEFAPIValidacaoDado::valdNenhuma;
  std::string ValorInicial, MsgErroDeValidacao, MsgErroDadoMaior, MsgErroDadoMenor, MsgConfirmacaoDuplaDigitacao;
  TKrvTEFAPITipoBarras TipoEntradaCodigoBarras = TKrvTEFAPITipoBarras::tbQualquer;
  int TipoCampo = 0;
};

using TFabricaResposta = std::function<std::unique_ptr<TKrvTEFResp>()>;

// Key of the program's own mark that an approved payment's movement has been recorded.
inline constexpr int kSeqRegistrada = 600;
bool RespostaRegistrada(TKrvTEFResp& r);
// The confirm-or-reverse decision written to the response before the library was told; none when
// none was taken yet.
std::optional<TKrvTEFStatusTransacao> DecisaoGravada(TKrvTEFResp& r);
inline bool StatusEstorno(TKrvTEFStatusTransacao s) {
  return s != TKrvTEFStatusTransacao::tefstsSucessoAutomatico && s != TKrvTEFStatusTransacao::tefstsSucessoManual;
}
void MarcarRespostaRegistrada(TKrvTEFResp& r);

// The responses of the current sale identifier, one file per response in the working folder.
class TKrvTEFAPIRespostas {
 public:
  TKrvTEFAPIRespostas(TFabricaResposta fabrica, const std::string& dirTrabalho, bool gravarRespostas,
                      bool limparRespostasPorTransacao);

  void Clear();
  // Becomes a copy of `origem`: a copy of each of its responses (no file written), its identifier and
  // its date-time.
  void Assign(const TKrvTEFAPIRespostas& origem);
  const std::string& IdentificadorTransacao() const { return identificador_; }
  void SetIdentificadorTransacao(const std::string& v);
  double DataHoraIdentificador() const { return dataHora_; }
  int Count() const { return static_cast<int>(lista_.size()); }
  TKrvTEFResp& GetItem(int i) { return *lista_.at(static_cast<std::size_t>(i)); }
  const std::string& DiretorioTrabalho() const { return dir_; }

  int AcharTransacao(const std::string& rede, const std::string& nsu, const std::string& codigoFinalizacao = {});
  int AdicionarRespostaTEF(const TKrvTEFResp& resp);
  // Rewrites the response's file; `sincronizar` waits for the disk.
  void GravarRespostaTEF(TKrvTEFResp& resp, bool sincronizar = true);
  void GravarRespostaTEF(int indice);
  void AtualizarTransacaoComTerceiraPerna(TKrvTEFResp* resp);
  void AtualizarTransacaoComTerceiraPerna(const std::string& rede, const std::string& nsu,
                                          const std::string& codigoFinalizacao);
  void ApagarRespostaTEF(int indice);
  void ApagarRespostaTEF(const TKrvTEFResp& resp);
  // Deletes every response (and file) that no longer needs keeping; see the invariants.
  void LimparRespostasTEF();
  void CarregarRespostasDoDiretorioTrabalho();
  void SalvarRespostasTEF();
  // Whether a response may be deleted with its file.
  static bool PodeApagar(TKrvTEFResp& r);

 private:
  void VerificarDiretorioTrabalho();
  void GravarRespostaIndice(int indice, bool forcar);
  std::string ProximoArquivoLivre() const;

  TFabricaResposta fabrica_;
  std::vector<std::unique_ptr<TKrvTEFResp>> lista_;
  std::string dir_, identificador_;
  double dataHora_ = 0;
  bool gravar_, limpar_;
};

class TKrvTEFAPIComum;

// Provider base: the library-independent defaults of every operation.
class TKrvTEFAPIComumClass {
 public:
  explicit TKrvTEFAPIComumClass(TKrvTEFAPIComum* owner);
  virtual ~TKrvTEFAPIComumClass() = default;

  bool Inicializado = false;
  TKrvTEFAPIMetodo OperacaoEmAndamento = TKrvTEFAPIMetodo::tefmtdNenhuma;
  std::string PathDLL;
  virtual TFabricaResposta FabricaResposta() const;

  virtual void RegistrarInicioOperacao(TKrvTEFAPIMetodo metodo) { OperacaoEmAndamento = metodo; }
  virtual void RegistrarFimOperacao() { OperacaoEmAndamento = TKrvTEFAPIMetodo::tefmtdNenhuma; }
  virtual void InterpretarDadosDaTransacao();
  virtual void LerRespostasPendentes(TKrvTEFAPIRespostas& respostas);
  virtual void TratarRespostaOperacao();
  virtual void Inicializar();
  virtual void DesInicializar() { Inicializado = false; }
  virtual void Autenticar() {}
  virtual bool EfetuarPagamento(double valor, TKrvTEFModalidadePagamento modalidade, TKrvTEFTiposCartao cartoes,
                                TKrvTEFModalidadeFinanciamento financiamento, uint8_t parcelas, double dataPreDatado,
                                const std::string& dadosAdicionais) {
    return false;
  }
  virtual bool EfetuarAdministrativa(TKrvTEFOperacao op) { return false; }
  virtual bool EfetuarAdministrativa(const std::string& codOperacao) { return false; }
  virtual bool CancelarTransacao(const std::string& nsu, const std::string& codAut, double dataHora, double valor,
                                 const std::string& codFinalizacao, const std::string& rede) {
    return false;
  }
  virtual void FinalizarTransacao(const std::string& rede, const std::string& nsu, const std::string& codFinalizacao,
                                  TKrvTEFStatusTransacao status);
  virtual void ResolverTransacaoPendente(TKrvTEFStatusTransacao status);
  // Whether the library reported a pending transaction by itself, and if so its network and NSU.
  virtual bool PendenteInformada(std::string& rede, std::string& nsu) const { return false; }
  virtual void AbortarTransacaoEmAndamento();
  virtual void FinalizarVenda() {}
  // PIN-pad operations; only the message is used by the program.
  virtual void ExibirMensagemPinPad(const std::string& msg);
  virtual std::string ObterDadoPinPad(TKrvTEFAPIDadoPinPad tipoDado, int timeOut, uint16_t minLen, uint16_t maxLen);
  virtual int MenuPinPad(const std::string& titulo, const std::vector<std::string>& opcoes, int timeOut);
  virtual uint8_t VerificarPresencaPinPad();
  virtual void ObterListaImagensPinPad(std::vector<std::string>& lista);
  virtual void ObterDimensoesVisorPinPad(uint16_t& largura, uint16_t& altura);
  virtual void ExibirImagemPinPad(const std::string& nomeImagem);
  virtual void ApagarImagemPinPad(const std::string& nomeImagem);
  virtual void CarregarImagemPinPad(const std::string& nomeImagem, std::istream& imagem, TKrvTEFAPIImagemPinPad tipo);
  virtual std::string VersaoAPI();

 protected:
  void NaoImplementado(const std::string& metodo);
  void VerificarIdentificadorVendaInformado();
  TKrvTEFAPIComum* owner_;
};

class TKrvTEFAPIClass : public TKrvTEFAPIComumClass {
 public:
  using TKrvTEFAPIComumClass::TKrvTEFAPIComumClass;
  void RegistrarFimOperacao() override;
};

class TKrvTEFAPIComum {
 public:
  TKrvTEFAPIComum();
  virtual ~TKrvTEFAPIComum();

  // Settings (guarded: refused while started unless unchanged).
  std::string ArqLOG;
  const std::string& DiretorioTrabalhoArmazenado() const { return diretorioTrabalho_; }
  std::string DiretorioTrabalho() const;
  void SetDiretorioTrabalho(const std::string& v);
  bool GravarRespostas() const { return gravarRespostas_; }
  void SetGravarRespostas(bool v);
  bool LimparRespostasQuandoNovoIdentificador() const { return limparRespostas_; }
  void SetLimparRespostasQuandoNovoIdentificador(bool v);
  bool ConfirmarTransacaoAutomaticamente = true;
  TKrvTEFTratamentoTransacaoPendente TratamentoTransacaoPendente() const { return tratPendente_; }
  void SetTratamentoTransacaoPendente(TKrvTEFTratamentoTransacaoPendente v);
  TKrvTEFTratamentoTransacaoInicializacao TratamentoTransacaoInicializacao() const { return tratInicializacao_; }
  void SetTratamentoTransacaoInicializacao(TKrvTEFTratamentoTransacaoInicializacao v);
  TKrvTEFAPIDadosAutomacao DadosAutomacao;
  TKrvTEFAPIDadosEstabelecimento DadosEstabelecimento;
  TKrvTEFAPIDadosTerminal DadosTerminal;

  std::function<void(const std::string& linha, bool& tratado)> QuandoGravarLog;
  std::function<void(TKrvTEFResp& resp)> QuandoFinalizarOperacao;
  std::function<void(TKrvTEFResp& resp, TKrvTEFStatusTransacao status)> QuandoFinalizarTransacao;
  std::function<void(TKrvTEFResp& resp, const std::string& msg)> QuandoDetectarTransacaoPendente;

  bool Inicializado() const { return provider_ && provider_->Inicializado; }
  // True starts the component, False stops it.
  void SetInicializado(bool v) { v ? Inicializar() : DesInicializar(); }
  bool Inicializando() const { return inicializando_; }
  TKrvTEFAPIRespostas& RespostasTEF() { return *respostas_; }
  TKrvTEFResp& UltimaRespostaTEF() { return *ultima_; }
  bool EmTransacao() const { return provider_ && provider_->OperacaoEmAndamento != TKrvTEFAPIMetodo::tefmtdNenhuma; }

  virtual void Inicializar();
  virtual void DesInicializar();
  // Logs and raises the message; a blank one does nothing.
  void DoException(const std::string& msg);
  void DoExceptionSeTexto(const std::string& msg);
  bool EfetuarPagamento(const std::string& identificador, double valor, TKrvTEFModalidadePagamento modalidade,
                        TKrvTEFTiposCartao cartoes, TKrvTEFModalidadeFinanciamento financiamento, uint8_t parcelas = 0,
                        double dataPreDatado = 0, const std::string& dadosAdicionais = {});
  bool EfetuarAdministrativa(TKrvTEFOperacao op, const std::string& identificador = {});
  bool EfetuarAdministrativa(const std::string& op, const std::string& identificador = {});
  bool CancelarTransacao(const std::string& nsu, const std::string& codAut, double dataHora, double valor,
                         const std::string& codFinalizacao, const std::string& rede);
  void FinalizarTransacao(const std::string& rede, const std::string& nsu, const std::string& codFinalizacao,
                          TKrvTEFStatusTransacao status);
  void FinalizarTransacao(TKrvTEFStatusTransacao status);
  void ProcessarTransacaoPendente(const std::string& msg);
  void ResolverTransacaoPendente(TKrvTEFStatusTransacao status);
  void AbortarTransacaoEmAndamento();
  void LimparRespostasTEF();
  void CarregarRespostasDoDiretorioTrabalho();
  void CarregarRespostasPendentes();
  void VerificarTransacoesPendentes();
  void ConfirmarTransacoesPendentes();
  void EstornarTransacoesPendentes();
  void CancelarOuEstornarTransacoesDiretorioTrabalho();
  void FinalizarTransacoesPendentes(TKrvTEFStatusTransacao status);
  void FinalizarVenda();
  void GravarLog(const std::string& linha);

  TKrvTEFAPIComumClass& Provider() { return *provider_; }
  // Replaces the last response with a fresh one of the provider's class.
  void RenovarUltimaResposta();

 protected:
  void RenovarRespostas();
  void VerificarInicializado();
  // Runs one operation between the provider's start and end of operation (the end also on failure).
  bool ExecutarOperacao(TKrvTEFAPIMetodo metodo, const std::function<bool()>& operacao);
  void VerificarAlteracao(const char* nome);
  std::unique_ptr<TKrvTEFAPIComumClass> provider_;
  std::unique_ptr<TKrvTEFAPIRespostas> respostas_;
  std::unique_ptr<TKrvTEFResp> ultima_;
  std::string diretorioTrabalho_;
  bool gravarRespostas_ = true, limparRespostas_ = true, inicializando_ = false;
  TKrvTEFTratamentoTransacaoPendente tratPendente_ = TKrvTEFTratamentoTransacaoPendente::tefpenConfirmar;
  TKrvTEFTratamentoTransacaoInicializacao tratInicializacao_ =
      TKrvTEFTratamentoTransacaoInicializacao::tefopiProcessarPendentes;
  std::mutex log_;
};

class TKrvTEFAPI : public TKrvTEFAPIComum {
 public:
  TKrvTEFAPI();
  ~TKrvTEFAPI() override;

  TKrvTEFAPITipo Modelo() const { return modelo_; }
  void SetModelo(TKrvTEFAPITipo v);
  const std::string& PathDLL() const { return provider_->PathDLL; }
  void SetPathDLL(const std::string& v) { provider_->PathDLL = v; }
  TKrvTEFAPIExibicaoQRCode ExibicaoQRCode = TKrvTEFAPIExibicaoQRCode::qrapiAuto;

  std::function<void(TKrvTEFAPIOperacaoAPI op, bool& cancelar)> QuandoEsperarOperacao;
  std::function<void(const std::string& msg, TKrvTEFAPITela tela, int ms)> QuandoExibirMensagem;
  std::function<void(const std::string& titulo, const std::vector<std::string>& opcoes, int& item)> QuandoPerguntarMenu;
  std::function<void(const TKrvTEFAPIDefinicaoCampo& def, std::string& resposta, bool& validado, bool& cancelado)>
      QuandoPerguntarCampo;
  std::function<void(const std::string& dados)> QuandoExibirQRCode;

  void Inicializar() override;
  void ExibirMensagemPinPad(const std::string& msg);
  std::string ObterDadoPinPad(TKrvTEFAPIDadoPinPad tipoDado, int timeOut, uint16_t minLen, uint16_t maxLen);
  int MenuPinPad(const std::string& titulo, const std::vector<std::string>& opcoes, int timeOut);
  uint8_t VerificarPresencaPinPad();
  void ObterListaImagensPinPad(std::vector<std::string>& lista);
  void ObterDimensoesVisorPinPad(uint16_t& largura, uint16_t& altura);
  void ExibirImagemPinPad(const std::string& nomeImagem);
  void ApagarImagemPinPad(const std::string& nomeImagem);
  void CarregarImagemPinPad(const std::string& nomeImagem, std::istream& imagem, TKrvTEFAPIImagemPinPad tipo);
  // The picture from a file: PNG by its extension, JPG otherwise.
  void CarregarImagemPinPad(const std::string& nomeImagem, const std::string& arquivo);
  // A QR code of `tamanho` pixels a side, loaded under `nomeImg` and shown on the PIN pad.
  void ExibirQRCodePinPad(const std::string& dadosQRCode, const std::string& nomeImg, int tamanho);
  std::string VersaoAPI();

 private:
  TKrvTEFAPITipo modelo_ = TKrvTEFAPITipo::tefApiNenhum;
};

}  // namespace kv::payment
