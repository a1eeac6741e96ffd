/*
 * Adapts a generic card-payment interface to the TKrvTEFPGWebAPI object held in api_. Requests
 * from the owner are turned into lists of "key=value" lines, started with IniciarTransacao and run
 * to their result with ExecutarTransacao. While api_ runs, it calls back through lambdas that
 * translate its menus, fields, messages and pin pad waits into the owner's Quando... events.
 * Inicializar has to copy the owner's settings into api_ before the library starts. The pnd...
 * strings carry one pending transaction from the moment it is reported until it is resolved, and
 * an empty pndReqNum_ means there is none.
 */
#include "payment/krv_tef_api_paygoweb.h"

#include <cmath>

#include "core/formato_br.h"
#include "payment/krv_tef_paygo_comum.h"

namespace kv::payment {

namespace {

// Several library steps collapse into one state for the application: reading a card, asking for a
// PIN and both chip steps all become opapiPinPadLerCartao. An operation not listed here, including
// one added to the enum later, is reported as the general opapiPinPad.
TKrvTEFAPIOperacaoAPI MapearOperacao(TKrvTEFPGWebAPIOperacaoPinPad op) {
  using P = TKrvTEFPGWebAPIOperacaoPinPad;
  switch (op) {
    case P::ppGetCard:
    case P::ppGetPIN:
    case P::ppGoOnChip:
    case P::ppFinishChip: return TKrvTEFAPIOperacaoAPI::opapiPinPadLerCartao;
    case P::ppGetData:
    case P::ppConfirmData:
    case P::ppGenericCMD:
    case P::ppDataConfirmation:
    case P::ppGetUserData: return TKrvTEFAPIOperacaoAPI::opapiPinPadDigitacao;
    case P::ppRemoveCard: return TKrvTEFAPIOperacaoAPI::opapiRemoveCartao;
    case P::ppLerQRCode: return TKrvTEFAPIOperacaoAPI::opapiLeituraQRCode;
    default: return TKrvTEFAPIOperacaoAPI::opapiPinPad;
  }
}

}  // namespace

// The events are wired at construction, so they are in place before Inicializar. The pending
// transaction event is the exception: Inicializar sets it, because it depends on a setting that
// may change until then.
TKrvTEFAPIClassPayGoWeb::TKrvTEFAPIClassPayGoWeb(TKrvTEFAPIComum* owner)
    : TKrvTEFAPIClass(owner), api_(std::make_unique<TKrvTEFPGWebAPI>()) {
  LigarEventos();
}

TKrvTEFAPIClassPayGoWeb::~TKrvTEFAPIClassPayGoWeb() = default;

// The cast is unchecked, so the owner passed to the constructor must really be a TKrvTEFAPI; any
// other TKrvTEFAPIComum would give undefined behaviour here.
TKrvTEFAPI& TKrvTEFAPIClassPayGoWeb::Componente() { return static_cast<TKrvTEFAPI&>(*owner_); }

// The returned lambda captures nothing, so it stays valid even after this object is gone.
TFabricaResposta TKrvTEFAPIClassPayGoWeb::FabricaResposta() const {
  return [] { return std::make_unique<TKrvTEFRespPayGoWeb>(); };
}

// Setting the same value again is accepted at any time; a different one is refused while
// Inicializado is true, since api_ has already received its directory. An empty value makes
// Inicializar build a default one.
void TKrvTEFAPIClassPayGoWeb::SetDiretorioTrabalho(const std::string& v) {
  if (v == diretorio_) return;
  if (Inicializado) owner_->DoException("TKrvTEFAPIClassPayGoWeb.DiretorioTrabalho não pode ser modificado após TEF Inicializado");
  diretorio_ = v;
}

TKrvTEFAPIDefinicaoCampo TKrvTEFAPIClassPayGoWeb::ConverterDefinicao(const TKrvTEFPGWebAPIDefinicaoCampo& d) {
  TKrvTEFAPIDefinicaoCampo c;
  c.TituloPergunta = d.Titulo;
  c.MascaraDeCaptura = d.MascaraDeCaptura;
  c.TamanhoMinimo = d.TamanhoMinimo;
  c.TamanhoMaximo = d.TamanhoMaximo;
  c.ValorMinimo = d.ValorMinimo;
  c.ValorMaximo = d.ValorMaximo;
  c.OcultarDadosDigitados = d.OcultarDadosDigitados;
  using T = TKrvTEFAPITiposEntrada;
  // A code outside 0 to 3 falls to tedTodos, so an unknown type lets the operator enter anything
  // instead of blocking the field.
  switch (d.TiposEntradaPermitidos) {
    case 0: c.TipoDeEntrada = T::tedApenasLeitura; break;
    case 1: c.TipoDeEntrada = T::tedNumerico; break;
    case 2: c.TipoDeEntrada = T::tedAlfabetico; break;
    case 3: c.TipoDeEntrada = T::tedAlfaNum; break;
    default: c.TipoDeEntrada = T::tedTodos; break;
  }
  using V = TKrvTEFAPIValidacaoDado;
  // The codes have a gap: 1 to 6 are followed by 100 to 102. Any other number, 0 included, means
  // no validation by the application.
  switch (d.ValidacaoDado) {
    case 1: c.ValidacaoDado = V::valdNaoVazio; break;
    case 2: c.ValidacaoDado = V::valdDigMod10; break;
    case 3: c.ValidacaoDado = V::valdCPFouCNPJ; break;
    case 4: c.ValidacaoDado = V::valdMesAno; break;
    case 5: c.ValidacaoDado = V::valdDiaMesAno; break;
    case 6: c.ValidacaoDado = V::valdDuplaDigitacao; break;
    case 100: c.ValidacaoDado = V::valdSenhaLojista; break;
    case 101: c.ValidacaoDado = V::valdSenhaTecnica; break;
    case 102: c.ValidacaoDado = V::valdQuantidadeParcelas; break;
    default: c.ValidacaoDado = V::valdNenhuma; break;
  }
  return c;
}

// Turns an amount typed with a decimal point into plain cents, judging by the field's mask whether
// it is an amount at all. "12.50" becomes "1250", while "12.5" and "1250" come back unchanged
// because exactly two characters must follow the first point. A comma is not touched.
std::string TKrvTEFAPIClassPayGoWeb::AjustarRespostaValor(const std::string& resposta,
                                                         const TKrvTEFPGWebAPIDefinicaoCampo& def) {
  // Fault mended: taken off every answer, the "." would alter a typed text that is no amount (a name
  // or a password ending in "." and two characters reaches the library without it); only an amount's
  // answer loses it.
  const std::string& m = def.MascaraDeCaptura;
  const bool campoValor = m.find("R$") != std::string::npos || m.find(",@@") != std::string::npos ||
                          m.find(".@@") != std::string::npos;
  if (!campoValor) return resposta;
  std::size_t p = resposta.find('.');
  if (p != std::string::npos && resposta.size() - p - 1 == 2) return resposta.substr(0, p) + resposta.substr(p + 1);
  return resposta;
}

void TKrvTEFAPIClassPayGoWeb::LigarEventos() {
  api_->OnGravarLog = [this](const std::string& linha, bool& tratado) {
    owner_->GravarLog(linha);
    tratado = true;
  };
  // The menu has no separate cancel answer from the application: a negative item means cancelled.
  // Without a handler, the item value the library passed in decides.
  api_->OnExibeMenu = [this](const std::string& titulo, const std::vector<std::string>& opcoes, int& item,
                             bool& cancelado) {
    auto& c = Componente();
    if (c.QuandoPerguntarMenu) c.QuandoPerguntarMenu(titulo, opcoes, item);
    cancelado = item < 0;
  };
  api_->OnObtemCampo = [this](TKrvTEFPGWebAPIDefinicaoCampo& def, std::string& resposta, bool& validado,
                              bool& cancelado) {
    auto& c = Componente();
    // The application gets a converted copy, and d is never written back to def. The answer is
    // adjusted after the event, with the library's own definition, because that is where the mask
    // is read from.
    TKrvTEFAPIDefinicaoCampo d = ConverterDefinicao(def);
    if (c.QuandoPerguntarCampo) c.QuandoPerguntarCampo(d, resposta, validado, cancelado);
    resposta = AjustarRespostaValor(resposta, def);
  };
  api_->OnExibeMensagem = [this](const std::string& msg, TKrvTEFPGWebAPITerminalMensagem t, int ms) {
    auto& c = Componente();
    TKrvTEFAPITela tela = t == TKrvTEFPGWebAPITerminalMensagem::tmOperador  ? TKrvTEFAPITela::telaOperador
                          : t == TKrvTEFPGWebAPITerminalMensagem::tmCliente ? TKrvTEFAPITela::telaCliente
                                                                             : TKrvTEFAPITela::telaTodas;
    if (c.QuandoExibirMensagem) c.QuandoExibirMensagem(msg, tela, ms);
  };
  api_->OnAguardaPinPad = [this](TKrvTEFPGWebAPIOperacaoPinPad op, bool& cancelar) {
    auto& c = Componente();
    // Without a handler the library's own value of cancelar stays as it was. With one, it is reset
    // to false first, so the wait goes on unless the application asks to cancel.
    if (!c.QuandoEsperarOperacao) return;
    cancelar = false;
    c.QuandoEsperarOperacao(MapearOperacao(op), cancelar);
  };
  api_->OnExibeQRCode = [this](const std::string& dados) {
    auto& c = Componente();
    // A QR code that nobody shows would leave the customer unable to pay, so a missing handler is
    // an error here, unlike in the other events. The next line relies on DoException not
    // returning, since calling an empty handler would fail.
    if (!c.QuandoExibirQRCode) owner_->DoException("Evento QuandoExibirQRCode não foi implementado na sua aplicação");
    c.QuandoExibirQRCode(dados);
  };
}

void TKrvTEFAPIClassPayGoWeb::Inicializar() {
  if (Inicializado) return;
  auto& c = Componente();
  std::string dir = diretorio_;
  // A directory set explicitly is used as it stands. Otherwise "PGWeb" is added under the owner's
  // directory: both "/app" and "/app/" give "/app/PGWeb", and an empty one gives the relative
  // "PGWeb".
  if (dir.empty()) {
    dir = c.DiretorioTrabalho();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    dir += "PGWeb";
  }
  api_->SetDiretorioTrabalho(dir);
  api_->SetCNPJEstabelecimento(c.DadosEstabelecimento.CNPJ);
  api_->SetNomeEstabelecimento(c.DadosEstabelecimento.RazaoSocial);
  const std::string& serv = c.DadosTerminal.EnderecoServidor;
  // The server is split at the first colon: "host:1234" gives address "host" and port "1234".
  // Without a colon the whole text is the address and the port is passed empty.
  std::size_t p = serv.find(':');
  api_->SetEnderecoIP(p == std::string::npos ? serv : serv.substr(0, p));
  api_->SetPortaTCP(p == std::string::npos ? std::string() : serv.substr(p + 1));
  switch (c.DadosTerminal.Ambiente) {
    case TKrvTEFAPIAmbiente::ambHomologacao: api_->Ambiente = 1; break;
    case TKrvTEFAPIAmbiente::ambProducao: api_->Ambiente = 0; break;
    default: api_->Ambiente = -1; break;
  }
  api_->SetPontoCaptura(c.DadosTerminal.CodTerminal);
  int porta = 0;
  core::TryStrToInt(SoDigitos(c.DadosTerminal.PortaPinPad), porta);
  api_->PortaPinPad = porta;
  const auto& a = c.DadosAutomacao;
  api_->SetNomeAplicacao(a.NomeAplicacao);
  api_->SetVersaoAplicacao(a.VersaoAplicacao);
  api_->SetSoftwareHouse(a.NomeSoftwareHouse);
  api_->SuportaSaque = a.SuportaSaque;
  api_->SuportaDesconto = a.SuportaDesconto;
  api_->SuportaViasDiferenciadas = a.SuportaViasDiferenciadas;
  api_->ImprimeViaClienteReduzida = a.ImprimeViaClienteReduzida;
  api_->UtilizaSaldoTotalVoucher = a.UtilizaSaldoTotalVoucher;
  api_->MensagemPinPad = a.MensagemPinPad;
  api_->Idioma = static_cast<int16_t>(a.Idioma);
  // The value passes through int from one enum to the other, so both enums must keep the same
  // numbers in the same order; reordering one would silently change the display mode.
  api_->ExibicaoQRCode = static_cast<TKrvTEFPGWebAPIExibicaoQRCode>(static_cast<int>(c.ExibicaoQRCode));
  api_->ConfirmarTransacoesPendentesNoHost =
      c.TratamentoTransacaoPendente() == TKrvTEFTratamentoTransacaoPendente::tefpenConfirmar;
  // The pending event is attached just for tefpenPerguntar. In the other modes it is set to
  // nullptr, which also removes a handler left by an earlier initialisation with a different
  // setting.
  if (c.TratamentoTransacaoPendente() == TKrvTEFTratamentoTransacaoPendente::tefpenPerguntar)
    api_->OnAvaliarTransacaoPendente = [this](uint32_t& s, const std::string& a1, const std::string& a2,
                                              const std::string& a3, const std::string& a4, const std::string& a5) {
      AvaliarTransacaoPendente(s, a1, a2, a3, a4, a5);
    };
  else
    api_->OnAvaliarTransacaoPendente = nullptr;
  api_->Inicializar();
  pndReqNum_.clear(); pndLocRef_.clear(); pndExtRef_.clear(); pndVirtMerch_.clear(); pndAuthSyst_.clear();
  // The base class step comes last, so an exception from api_->Inicializar() skips it.
  TKrvTEFAPIClass::Inicializar();
}

// The flag drops after the library has shut down; if that call throws, the object still counts as
// initialised. Once it is false, the directory can be changed and Inicializar will run in full
// again.
void TKrvTEFAPIClassPayGoWeb::DesInicializar() {
  api_->DesInicializar();
  Inicializado = false;
}

// Data of an earlier pending transaction is dropped before the owner deals with pending ones, so
// ResolverTransacaoPendente cannot act on stale references, and anything recorded during the
// owner's call is kept.
void TKrvTEFAPIClassPayGoWeb::RegistrarInicioOperacao(TKrvTEFAPIMetodo metodo) {
  TKrvTEFAPIClass::RegistrarInicioOperacao(metodo);
  pndReqNum_.clear(); pndLocRef_.clear(); pndExtRef_.clear(); pndVirtMerch_.clear(); pndAuthSyst_.clear();
  owner_->ConfirmarTransacoesPendentes();
}

std::vector<std::string> TKrvTEFAPIClassPayGoWeb::ParametrosPagamento(
    double valor, TKrvTEFModalidadePagamento modalidade, TKrvTEFTiposCartao cartoes,
    TKrvTEFModalidadeFinanciamento financiamento, uint8_t parcelas, double dataPreDatado,
    const std::string& dadosAdicionais) {
  TKrvTEFParametros p;
  std::string linha;
  // The added "\n" flushes the last line, which may have no line end of its own. With "\r\n" the
  // second character yields an empty line, which is discarded. Trim serves the blank test alone;
  // lines are stored with their spaces.
  for (char ch : dadosAdicionais + "\n") {
    if (ch == '\n' || ch == '\r') {
      if (!Trim(linha).empty()) p.Linhas.push_back(linha);
      linha.clear();
    } else {
      linha += ch;
    }
  }
  // Rounding to four decimals before cutting to cents absorbs binary error: 19.99 * 100 is
  // slightly below 1999 and a plain cut would give 1998, whereas here 199900 / 100 gives 1999.
  // Further decimals are cut, not rounded: 10.999 gives 1099.
  const long long centavos = static_cast<long long>(std::trunc(std::round(valor * 100 * 100) / 100));
  p.SetValueInfo(PWINFO_FISCALREF, owner_->RespostasTEF().IdentificadorTransacao());
  p.SetValueInfo(PWINFO_CURREXP, "2");
  p.SetValueInfo(PWINFO_TOTAMNT, std::to_string(centavos));
  p.SetValueInfo(PWINFO_CURRENCY, std::to_string(Componente().DadosAutomacao.MoedaISO4217));
  int tipoPgto = 0;
  switch (modalidade) {
    case TKrvTEFModalidadePagamento::tefmpCartao: tipoPgto = 1; break;
    case TKrvTEFModalidadePagamento::tefmpDinheiro: tipoPgto = 2; break;
    case TKrvTEFModalidadePagamento::tefmpCheque: tipoPgto = 4; break;
    case TKrvTEFModalidadePagamento::tefmpCarteiraVirtual: tipoPgto = 8; break;
    default: break;
  }
  // Zero means the modality has no code here, and the field is then left out instead of being sent
  // as 0. The card type, financing and instalment fields follow the same rule.
  if (tipoPgto) p.SetValueInfo(PWINFO_PAYMNTTYPE, std::to_string(tipoPgto));
  // Card types are bit values that add up, so credit and debit together give 3. Payment type and
  // financing use similar powers of two, but just one is chosen for each.
  int soma = 0;
  using C = TKrvTEFTipoCartao;
  if (cartoes & CartaoBit(C::teftcCredito)) soma += 1;
  if (cartoes & CartaoBit(C::teftcDebito)) soma += 2;
  if (cartoes & CartaoBit(C::teftcVoucher)) soma += 4;
  if (cartoes & CartaoBit(C::teftcPrivateLabel)) soma += 8;
  if (cartoes & CartaoBit(C::teftcFrota)) soma += 16;
  if (cartoes & CartaoBit(C::teftcOutros)) soma += 128;
  if (soma > 0) p.SetValueInfo(PWINFO_CARDTYPE, std::to_string(soma));
  int fin = 0;
  switch (financiamento) {
    case TKrvTEFModalidadeFinanciamento::tefmfAVista: fin = 1; break;
    case TKrvTEFModalidadeFinanciamento::tefmfParceladoEmissor: fin = 2; break;
    case TKrvTEFModalidadeFinanciamento::tefmfParceladoEstabelecimento: fin = 4; break;
    case TKrvTEFModalidadeFinanciamento::tefmfPredatado: fin = 8; break;
    case TKrvTEFModalidadeFinanciamento::tefmfCreditoEmissor: fin = 16; break;
    default: break;
  }
  if (fin) p.SetValueInfo(PWINFO_FINTYPE, std::to_string(fin));
  if (parcelas != 0) p.SetValueInfo(PWINFO_INSTALLMENTS, std::to_string(parcelas));
  // A date of 0 stands for "no date", so a payment without a pre-dated day sends no date field.
  if (dataPreDatado != 0)
    p.SetValueInfo(PWINFO_INSTALLMDATE, core::FormatDateTimeBR("ddmmyy", core::DoubleToDateTime(dataPreDatado)));
  if (!Autorizador.empty()) p.SetValueInfo(PWINFO_AUTHSYST, Autorizador);
  return p.Linhas;
}

bool TKrvTEFAPIClassPayGoWeb::EfetuarPagamento(double valor, TKrvTEFModalidadePagamento modalidade,
                                               TKrvTEFTiposCartao cartoes, TKrvTEFModalidadeFinanciamento financiamento,
                                               uint8_t parcelas, double dataPreDatado,
                                               const std::string& dadosAdicionais) {
  VerificarIdentificadorVendaInformado();
  // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
  if (!(valor > 0)) owner_->DoException("Valor do Pagamento inválido");
  const auto params =
      ParametrosPagamento(valor, modalidade, cartoes, financiamento, parcelas, dataPreDatado, dadosAdicionais);
  api_->IniciarTransacao(OperacaoVenda, &params);
  return api_->ExecutarTransacao();
}

// Goes through the text overload, so the parameters and the range check live in one place.
bool TKrvTEFAPIClassPayGoWeb::EfetuarAdministrativa(TKrvTEFOperacao op) {
  return EfetuarAdministrativa(std::to_string(OperacaoParaPWOPER(op)));
}

bool TKrvTEFAPIClassPayGoWeb::EfetuarAdministrativa(const std::string& codOperacao) {
  uint8_t code = OperacaoAdministrativa;
  int n = 0;
  // The code must fit a uint8_t. Text that is not a number, or one out of range such as "300",
  // falls back to OperacaoAdministrativa instead of being cut down to another operation (300 would
  // wrap to 44).
  if (core::TryStrToInt(codOperacao, n) && n >= 0 && n <= 255) code = static_cast<uint8_t>(n);
  std::vector<std::string> params;
  if (!Autorizador.empty()) params.push_back("53=" + Autorizador);
  const std::string id = owner_->RespostasTEF().IdentificadorTransacao();
  if (!id.empty()) params.push_back("40=" + id);
  api_->IniciarTransacao(code, &params);
  return api_->ExecutarTransacao();
}

// Identifies the original sale by its references, date, time and amount. The single dataHora is
// sent as two fields, so 7 March 2024 at 14:05:09 becomes "070324" and "140509". The amount uses
// the same cents calculation as ParametrosPagamento and must stay in step with it. The last two
// arguments are ignored.
bool TKrvTEFAPIClassPayGoWeb::CancelarTransacao(const std::string& nsu, const std::string& codAut, double dataHora,
                                                double valor, const std::string&, const std::string&) {
  std::vector<std::string> params = {
      "88=" + nsu, "98=" + codAut,
      "87=" + core::FormatDateTimeBR("ddmmyy", core::DoubleToDateTime(dataHora)),
      "115=" + core::FormatDateTimeBR("hhnnss", core::DoubleToDateTime(dataHora)),
      "96=" + std::to_string(static_cast<long long>(std::trunc(std::round(valor * 10000) / 100)))};
  api_->IniciarTransacao(OperacaoCancelamento, &params);
  return api_->ExecutarTransacao();
}

// The base class step runs first, and the library's data is copied last, into the owner's latest
// response with the reduced receipt flag already set.
void TKrvTEFAPIClassPayGoWeb::InterpretarDadosDaTransacao() {
  TKrvTEFAPIClass::InterpretarDadosDaTransacao();
  TKrvTEFResp& r = owner_->UltimaRespostaTEF();
  r.ViaClienteReduzida = Componente().DadosAutomacao.ImprimeViaClienteReduzida;
  CopiarDadosDaTransacao(api_->DadosDaTransacao, r);
}

// Confirms or undoes a stored transaction. The lookup must succeed before GetItem, as a negative
// index means not found. The stored fields fill the same positions that ResolverTransacaoPendente
// fills with request number, local reference, external reference, merchant and authoriser, so the
// argument order matters in both.
void TKrvTEFAPIClassPayGoWeb::FinalizarTransacao(const std::string& rede, const std::string& nsu,
                                                 const std::string& fin, TKrvTEFStatusTransacao status) {
  auto& store = owner_->RespostasTEF();
  int i = store.AcharTransacao(rede, nsu, fin);
  if (i < 0) owner_->DoException("Transação não encontrada [" + rede + " " + nsu + " " + fin + "]");
  TKrvTEFResp& r = store.GetItem(i);
  api_->FinalizarTransacao(StatusTransacaoParaPWCNF(status), std::to_string(r.NumeroLoteTransacao), r.Finalizacao,
                           r.NSU, r.Estabelecimento, r.Rede);
}

// The references are saved before the owner is told, because handling the notice may lead straight
// to PendenteInformada or ResolverTransacaoPendente, which read them. The status handed back is
// always 0; the decision itself reaches the library through ResolverTransacaoPendente.
void TKrvTEFAPIClassPayGoWeb::AvaliarTransacaoPendente(uint32_t& status, const std::string& reqNum,
                                                       const std::string& locRef, const std::string& extRef,
                                                       const std::string& virtMerch, const std::string& authSyst) {
  pndReqNum_ = reqNum;
  pndLocRef_ = locRef;
  pndExtRef_ = extRef;
  pndVirtMerch_ = virtMerch;
  pndAuthSyst_ = authSyst;
  owner_->ProcessarTransacaoPendente("Transação Pendente.\r\nRede: " + authSyst + "\r\nNSU: " + extRef);
  status = 0;
}

void TKrvTEFAPIClassPayGoWeb::ResolverTransacaoPendente(TKrvTEFStatusTransacao status) {
  // With no pending transaction recorded by the event, the references are taken from the latest
  // response. The request number is trimmed because the test below treats an empty one as no
  // pending transaction, and one made of blanks would otherwise pass.
  if (pndReqNum_.empty()) {
    TKrvTEFResp& u = owner_->UltimaRespostaTEF();
    pndReqNum_ = Trim(DesescaparBinario(u.LeInformacao(PWINFO_REQNUM, 0).AsString()));
    pndLocRef_ = DesescaparBinario(u.LeInformacao(PWINFO_AUTLOCREF, 0).AsString());
    pndExtRef_ = DesescaparBinario(u.LeInformacao(PWINFO_AUTEXTREF, 0).AsString());
    pndVirtMerch_ = DesescaparBinario(u.LeInformacao(PWINFO_VIRTMERCH, 0).AsString());
    pndAuthSyst_ = DesescaparBinario(u.LeInformacao(PWINFO_AUTHSYST, 0).AsString());
    for (auto* s : {&pndLocRef_, &pndExtRef_, &pndVirtMerch_, &pndAuthSyst_}) *s = Trim(*s);
  }
  if (pndReqNum_.empty()) owner_->DoException("Não há transação Pendente");
  api_->FinalizarTransacao(StatusTransacaoParaPWCNF(status), pndReqNum_, pndLocRef_, pndExtRef_, pndVirtMerch_,
                           pndAuthSyst_);
  // Cleared once the confirmation went: a failed one keeps the pending transaction for another try.
  pndReqNum_.clear(); pndLocRef_.clear(); pndExtRef_.clear(); pndVirtMerch_.clear(); pndAuthSyst_.clear();
}

// When nothing is pending, rede and nsu are left untouched, so the caller must check the result
// before using them.
bool TKrvTEFAPIClassPayGoWeb::PendenteInformada(std::string& rede, std::string& nsu) const {
  if (pndReqNum_.empty()) return false;
  rede = pndAuthSyst_;
  nsu = pndExtRef_;
  return true;
}

void TKrvTEFAPIClassPayGoWeb::AbortarTransacaoEmAndamento() { api_->AbortarTransacao(); }
void TKrvTEFAPIClassPayGoWeb::ExibirMensagemPinPad(const std::string& msg) { api_->ExibirMensagemPinPad(msg); }
std::string TKrvTEFAPIClassPayGoWeb::VersaoAPI() { return api_->VersaoLib(); }

}  // namespace kv::payment
