/*
 * Runs card and PIX charges through the TEF component and keeps the program's records in step with
 * it. The constructor wires the component's events to handlers that pass questions to dialogs on
 * the main thread and return the answers. InicializarTef starts the component and then settles the
 * charges the journal still holds. ExecutarCobrancaTef journals a charge before sending it,
 * replaces that entry with one naming the approved transaction, and leaves it to RegistrarCobranca
 * to close it once the movement is stored. The open entry is what lets a charge cut short be
 * settled at the next start or through the pending-transaction question.
 */
#include "payment/modulo_tef.h"

#include <QDir>
#include <cmath>

#include "core/classe_empresa.h"
#include "core/data_folder.h"
#include "core/formato_br.h"
#include "core/resource_thread.h"
#include "payment/krv_tef_api_paygoweb.h"
#include "payment/krv_tef_paygo_comum.h"
#include "sale/contexto_programa.h"

namespace kv::payment {

namespace {

constexpr const char* kUnidadeModuloTef = "UModuloTef";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The true asks for a call that waits: callers pass lambdas that capture locals by reference and
// read the answer on the following line, so going on before f has run would use a stale result and
// leave dangling references.
void NaPrincipal(const std::function<void()>& f) { core::RunOnMainThread(f, true); }

}  // namespace

// Built on the first call, which the language makes safe between threads, and destroyed at program
// exit, where the destructor stops a client still active.
TDmTef& DmTef() {
  static TDmTef modulo;
  return modulo;
}

TDmTef::TDmTef() {
  TefDesktop.ArqLOG = "c:/tef";
  TefDesktop.SetModelo(TKrvTEFAPITipo::tefApiPayGoWeb);
  // Until the first start sets the real path: here "c:/tef" would be a relative path, a stray "c:" folder
  // in whatever the current folder is.
  TefDesktop.ArqLOG.clear();
  TefDesktop.SetTratamentoTransacaoPendente(TKrvTEFTratamentoTransacaoPendente::tefpenPerguntar);
  TefDesktop.DadosAutomacao.NomeSoftwareHouse = "Zevantrix";
  TefDesktop.DadosAutomacao.CNPJSoftwareHouse = "11222333000181";
  TefDesktop.DadosAutomacao.NomeAplicacao = "Korvessa Local";
  TefDesktop.ExibicaoQRCode = TKrvTEFAPIExibicaoQRCode::qrapiExibirPinPad;
  // These lambdas capture this. The component is a member, so it never outlives the module they
  // point to, and the atomic members keep the module from being copied away from under them.
  TefDesktop.QuandoFinalizarOperacao = [this](TKrvTEFResp& r) { TefDesktopQuandoFinalizarOperacao(r); };
  TefDesktop.QuandoDetectarTransacaoPendente = [this](TKrvTEFResp& r, const std::string& m) {
    TefDesktopQuandoDetectarTransacaoPendente(r, m);
  };
  TefDesktop.QuandoEsperarOperacao = [this](TKrvTEFAPIOperacaoAPI op, bool& c) { TefDesktopQuandoEsperarOperacao(op, c); };
  TefDesktop.QuandoExibirMensagem = [this](const std::string& m, TKrvTEFAPITela t, int ms) {
    TefDesktopQuandoExibirMensagem(m, t, ms);
  };
  TefDesktop.QuandoPerguntarMenu = [this](const std::string& t, const std::vector<std::string>& o, int& i) {
    TefDesktopQuandoPerguntarMenu(t, o, i);
  };
  TefDesktop.QuandoPerguntarCampo = [this](const TKrvTEFAPIDefinicaoCampo& d, std::string& r, bool& v, bool& c) {
    TefDesktopQuandoPerguntarCampo(d, r, v, c);
  };
}

// Runs at program exit, before the members are destroyed, so the dialogs and the journal still
// exist while the component stops. Exceptions end here because one leaving a destructor terminates
// the program.
TDmTef::~TDmTef() {
  try {
    if (StatusTef != TStatusTef::stDesativado) TefDesktop.DesInicializar();
  } catch (...) {
  }
}

// Recording and error logging both go through here, so setting Contexto redirects the two
// together.
sale::ContextoVenda& TDmTef::Ctx() { return Contexto ? *Contexto : sale::ContextoPrograma(); }

void TDmTef::Aviso(const QString& texto, const QString& tipo, int segundos) {
  if (Dialogos.Aviso) Dialogos.Aviso(texto, tipo, segundos);
}

// The list is a function static, so the returned reference stays valid for the rest of the
// process.
const QStringList& TDmTef::Adquirentes() {
  static const QStringList l = {"DEMO",      "ALELO",     "AME",        "BANESECARD", "BIN",       "CARDSE",   "CIELO",
                                "CONDUCTOR", "CREDISHOP", "CREDSYSTEM", "CTF",        "DMCARD",    "FIRSTDATA", "FISERV",
                                "GATE2ALL",  "GAX",       "GETNET",     "GLOBAL PAYMENTS", "PAGSEGURO", "PICPAY", "PIX C6",
                                "PIX CIELO", "PIX ITAU",  "REDE",       "RV",         "SAFRA",     "STONE",    "TICKET",
                                "TICKETLOG", "VERO",      "SIPAG"};
  return l;
}

QString TDmTef::SaudacaoPinPad() { return QStringLiteral(" Zevantrix \r\n(11) 4000-1234"); }

// Drops what the previous operation left. Without it the account picked in one charge's acquirer
// menu would be booked on the next, and an old cancel would stop a new payment at its first wait.
void TDmTef::IniciarOperacao() {
  ContaFinanceiraAdquirente.clear();
  CanceladoPeloOperador = false;
}

// Returns true at once when the client is already active and false while another start is under
// way. An exception from the start itself, or from settling the old charges, becomes a toast and a
// stopped status instead of reaching the caller.
bool TDmTef::InicializarTef() {
  if (StatusTef == TStatusTef::stAtivo) return true;
  if (StatusTef == TStatusTef::stAtivando) return false;
  bool resultado = false;
  if (Dialogos.ExibirAguardando) Dialogos.ExibirAguardando(QStringLiteral("Aguarde! Inicializando TEF..."));
  try {
    // Setting the environment has its own try, so a failure here does not prevent the start.
    TefDesktop.DadosTerminal.Ambiente = TKrvTEFAPIAmbiente::ambProducao;
  } catch (...) {
  }
  try {
    // The log file "tef" goes inside the tef folder: the program's data folder is also where the responses'
    // working folder "tef" lives, and a file of that name beside it could not be created (no log at all).
    const std::string pasta = core::DataFolder() + "/tef";
    QDir().mkpath(QString::fromStdString(pasta));
    TefDesktop.ArqLOG = pasta + "/tef";
    DesInilizarTef();
    TefDesktop.Inicializar();
    // Needs the started component for its stored responses, and runs before the status turns
    // active, so code that waits for stAtivo finds the earlier charges already dealt with.
    AcertarCobrancasPendentes();
    StatusTef = TStatusTef::stAtivo;
    core::Empresa().DefinirTefAtivo(true);
    resultado = true;
    TefDesktop.ExibirMensagemPinPad(SaudacaoPinPad().toStdString());
  } catch (const std::exception& e) {
    Aviso(QStringLiteral("Falha ao ativar o TEF!\r\n\r\n") + QString::fromUtf8(e.what()), QStringLiteral("erro"), 6);
    StatusTef = TStatusTef::stDesativado;
    core::Empresa().DefinirTefAtivo(false);
  }
  // Reached on success and on failure alike, since the catch above does not raise again; the
  // overlay cannot stay up after a failed start.
  if (Dialogos.FecharAguardando) Dialogos.FecharAguardando();
  return resultado;
}

// Already stopped counts as success. The status changes only after DesInicializar returns, so a
// failure leaves it as it was and the stop can be tried again.
bool TDmTef::DesInilizarTef() {
  if (StatusTef == TStatusTef::stDesativado) return true;
  try {
    TefDesktop.DesInicializar();
    StatusTef = TStatusTef::stDesativado;
    core::Empresa().DefinirTefAtivo(false);
  } catch (const std::exception& e) {
    Aviso(QStringLiteral("Falha ao desativar o TEF!\r\n\r\n") + QString::fromUtf8(e.what()), QStringLiteral("erro"), 6);
    return false;
  }
  return true;
}

// An empty text is dropped here, which is why clearing the customer's message sends a single blank
// instead.
void TDmTef::MensagemTEF(const QString& msg) {
  if (msg.isEmpty() || !Dialogos.MensagemCliente) return;
  NaPrincipal([&] { Dialogos.MensagemCliente(msg); });
}

// The duration only picks the route. A negative one updates the message of the open charge, and
// only for the customer or all screens; zero or more opens the message dialog, whose wait is fixed
// below, so 5000 still gives 10000. An empty text clears the customer's message and opens nothing.
void TDmTef::TefDesktopQuandoExibirMensagem(const std::string& m, TKrvTEFAPITela tela, int ms) {
  const QString msg = Q(m);
  const bool cliente = tela == TKrvTEFAPITela::telaTodas || tela == TKrvTEFAPITela::telaCliente;
  if (msg.isEmpty()) {
    if (cliente) MensagemTEF(QStringLiteral(" "));
    return;
  }
  if (ms < 0) {
    if (cliente) MensagemTEF(msg);
    return;
  }
  if (!Dialogos.ExibeMensagem) return;
  QString texto = msg;
  int espera = 10000;
  if (msg.contains(QStringLiteral("ERRO PINPAD"))) {
    texto = QStringLiteral(
        "ERRO PINPAD\r\n\r\nSOLUÇÃO: Desconecte a maquininha do computador, conecte novamente e gere a cobrança!\r\n"
        "OBS: Não é necessário fechar o sistema.");
    espera = 0;
  }
  NaPrincipal([&] { Dialogos.ExibeMensagem(texto, espera); });
}

void TDmTef::TefDesktopQuandoEsperarOperacao(TKrvTEFAPIOperacaoAPI, bool& cancelar) {
  // Shown only in sttOperacaoTEF. ExecutarCobrancaTef waits in sttEmPagamento, so its payments do
  // not raise this overlay.
  if (StatusTransacao == TStatusTrasacao::sttOperacaoTEF && Dialogos.ExibirAguardando)
    Dialogos.ExibirAguardando(QStringLiteral("Aguarde! Processando operação TEF..."));
  // Reading and resetting in one step makes each operator cancel count for a single wait. When
  // there is none, cancelar keeps the value the caller gave it.
  if (CanceladoPeloOperador.exchange(false)) cancelar = true;
}

TCampoTef TDmTef::MontarCampo(const TKrvTEFAPIDefinicaoCampo& d) {
  TCampoTef c;
  c.Titulo = Q(d.TituloPergunta);
  c.TamanhoMaximo = d.TamanhoMaximo;
  c.TamanhoMinimo = d.TamanhoMinimo;
  c.Resposta = Q(d.ValorInicial);
  c.Ocultar = d.OcultarDadosDigitados;
  c.Mascara = Q(d.MascaraDeCaptura);
  // Reads the mask just stored, and the read-only test below reads this kind, so these three
  // assignments must keep their order.
  c.TipoCampo = TipoCampoDaMascara(c.Mascara, static_cast<int>(d.TipoDeEntrada));
  // A value field stays editable even when the library declares the entry read-only; the other
  // kinds follow the library.
  c.SomenteLeitura = d.TipoDeEntrada == TKrvTEFAPITiposEntrada::tedApenasLeitura && !CampoValor(c.TipoCampo);
  return c;
}

void TDmTef::TefDesktopQuandoPerguntarCampo(const TKrvTEFAPIDefinicaoCampo& def, std::string& resposta,
                                            bool& validado, bool& cancelado) {
  try {
    // Thrown to reach the catch below, so a missing dialog ends as a cancelled field like any
    // other failure.
    if (!Dialogos.ObtemCampo) throw EKrvTEFErro("diálogo de campo não instalado");
    TCampoTef c = MontarCampo(def);
    bool ok = false;
    NaPrincipal([&] { ok = Dialogos.ObtemCampo(c); });
    cancelado = !ok;
    // The answer is handed back as not yet validated, leaving the check of its content to the
    // caller.
    validado = false;
    resposta = c.Resposta.toStdString();
  } catch (const std::exception& e) {
    Aviso(QStringLiteral("Não foi possível abrir o campo de pergunta do TEF!\r\n\r\n") + QString::fromUtf8(e.what()),
          QStringLiteral("erro"), 5);
    // A failing log has its own try, so that it cannot skip the two assignments that cancel the
    // field.
    try {
      Ctx().Registrar(e, "TefDesktopQuandoPerguntarCampo", "DmTef");
    } catch (...) {
    }
    // A field that cannot be asked is a cancelled one: nothing typed reaches the library.
    cancelado = true;
    validado = false;
  }
}

void TDmTef::TefDesktopQuandoPerguntarMenu(const std::string& titulo, const std::vector<std::string>& opcoes,
                                           int& item) {
  try {
    if (!Dialogos.MenuTef) throw EKrvTEFErro("diálogo de menu não instalado");
    TMenuTef m;
    m.Titulo = Q(titulo);
    for (const auto& o : opcoes) m.Opcoes << Q(o);
    // Shortcut keys are recognised by the text of the first option: ObterDadoMenu of the PGWebLib
    // wrapper numbers the options as "1 - ", "2 - " when the library asks for shortcuts.
    m.UsaTeclasDeAtalho = !m.Opcoes.isEmpty() && m.Opcoes.first().startsWith(QStringLiteral("1 - "));
    m.ItemSelecionado = item;
    int r = 0;
    NaPrincipal([&] { r = Dialogos.MenuTef(m); });
    if (r == 1) {
      // Stored only for an acquirer menu, so another menu in the same operation does not wipe the
      // account already picked.
      if (m.SelecaoDeAdquirente) ContaFinanceiraAdquirente = m.ContaFinanceiraAdquirente;
      item = m.ItemSelecionado;
      if (m.NomeItemSelecionado == QStringLiteral("INSTALACAO") && Dialogos.ExibirAguardando)
        Dialogos.ExibirAguardando(QStringLiteral("Aguarde! Instalando TEF..."));
    } else {
      // Back (4) becomes -2 and any other answer, such as a closed dialog's 0, becomes -1. Both
      // are negative, so neither can be taken for an option's index.
      item = r == 4 ? -2 : -1;
    }
  } catch (const std::exception& e) {
    Aviso(QStringLiteral("Não foi possível abrir o menu de seleção do TEF!\r\n\r\n") + QString::fromUtf8(e.what()),
          QStringLiteral("erro"), 5);
    try {
      Ctx().Registrar(e, "TefDesktopQuandoPerguntarMenu", "DmTef");
    } catch (...) {
    }
    // Cancelled: keeping the value passed in would hand the library an option nobody chose.
    item = -1;
  }
}

// The overlay is closed whether or not the operation succeeded. A success also turns automatic
// confirmation on, and this handler never turns it off again.
void TDmTef::TefDesktopQuandoFinalizarOperacao(TKrvTEFResp& resp) {
  if (resp.Sucesso) TefDesktop.ConfirmarTransacaoAutomaticamente = true;
  if (Dialogos.FecharAguardando) Dialogos.FecharAguardando();
}

// The pointer belongs to the response store and is null when nothing matches. A blank NSU is
// refused because it identifies no transaction. Look the response up again after a step that may
// change the store.
TKrvTEFResp* TDmTef::RespostaGuardada(const std::string& rede, const std::string& nsu) {
  if (Trim(nsu).empty()) return nullptr;
  auto& store = TefDesktop.RespostasTEF();
  int i = store.AcharTransacao(rede, nsu);
  return i >= 0 ? &store.GetItem(i) : nullptr;
}

void TDmTef::TefDesktopQuandoDetectarTransacaoPendente(TKrvTEFResp& resp, const std::string& msg) {
  using S = TKrvTEFStatusTransacao;
  std::string rede = resp.Rede, nsu = resp.NSU;
  // The cast gives null for another provider. Then, or when the library named no pending
  // reference, the network and NSU of the response received are used.
  if (auto* prov = dynamic_cast<TKrvTEFAPIClassPayGoWeb*>(&TefDesktop.Provider());
      prov && !prov->PendenteExtRef().empty()) {
    // Reported by the library during a transaction.
    rede = prov->PendenteAuthSyst();
    nsu = prov->PendenteExtRef();
    if (!RespostaGuardada(rede, nsu)) {
      // Fault mended (card charged with no record): nothing in the program names this transaction, so a "Sim"
      // would confirm a charge that no movement can ever record; it is reversed and the operator told.
      TefDesktop.ResolverTransacaoPendente(S::tefstsErroDiverso);
      Aviso(QStringLiteral("Uma transação TEF pendente sem registro no caixa foi estornada.\r\n") + Q(msg),
            QStringLiteral("aviso"), 8);
      return;
    }
  }
  TKrvTEFResp* guardada = RespostaGuardada(rede, nsu);
  // The journal is searched with the stored response's document when there is one, as that copy
  // belongs to the charge itself.
  const auto entrada = Diario.Achar(rede, nsu, guardada ? guardada->DocumentoVinculado : resp.DocumentoVinculado);
  const QString texto = !msg.empty() ? Q(msg) : Q(resp.TextoEspecialOperador);
  const QString pergunta = QStringLiteral("Transacao pendente\r\nErro: ") + texto + QStringLiteral("\r\n\r\nConfirmar?");
  // Stays 0 when no question dialog is installed, and only 6 confirms, so a charge nobody answered
  // for is reversed.
  int r = 0;
  if (Dialogos.Pergunta) NaPrincipal([&] { r = Dialogos.Pergunta(pergunta); });
  if (guardada && &resp != guardada) TefDesktop.UltimaRespostaTEF().Assign(*guardada);
  if (r == 6) {
    TefDesktop.ResolverTransacaoPendente(S::tefstsSucessoManual);
    // Looked up again because resolving may have changed the store and left the earlier pointer
    // stale.
    if (entrada && (guardada = RespostaGuardada(rede, nsu))) {
      TCamposCobranca campos = entrada->Campos;
      try {
        // The journal entry closes as the last step of this call. If recording raises, the entry
        // stays open and the next start tries again.
        RegistrarCobranca(campos, *guardada, entrada->Id);
        CobrancaRecuperadaVenda(campos);
      } catch (const std::exception& e) {
        Aviso(QStringLiteral("Não foi possível salvar os dados da transação de cartão!\r\n\r\n") +
                  QString::fromUtf8(e.what()),
              QStringLiteral("erro"), 5);
      }
    }
  } else {
    TefDesktop.ResolverTransacaoPendente(S::tefstsErroDiverso);
    // Closed only after the reversal returned; if that raises, the entry is still there for the
    // next start.
    if (entrada) Diario.Encerrar(entrada->Id);
  }
}

// Returns true only when the charge was approved and its movement recorded. Approval alone is not
// enough: if recording keeps failing, campos stays unpaid and the journal holds the approved
// transaction.
bool TDmTef::ExecutarCobrancaTef(TCamposCobranca& campos, bool empresaPagaJuros, bool clientePagaJuros,
                                 const TInteracaoCobranca& ui) {
  auto msg = [&](const QString& m) {
    if (ui.mensagem) ui.mensagem(m);
  };
  IniciarOperacao();
  StatusTransacao = TStatusTrasacao::sttIniciada;
  const TPedidoTef p =
      MapearPedidoTef(campos.FormaPgtoClassificacao, campos.Parcelado, empresaPagaJuros, clientePagaJuros,
                      campos.ParceladoVezes);
  StatusTransacao = TStatusTrasacao::sttEmPagamento;
  const QString identificador = IdentificadorTransacaoTef(campos.OrigemIdpk);
  campos.CobrancaPaga = false;
  std::string idDiario;
  bool aprovado = false;
  try {
    // A combination that is not to be sent skips the library and ends below as a cancelled charge.
    if (p.Enviar) {
      // Journalled before the request leaves, so a stop during the payment can still be matched to
      // this charge through the identifier.
      idDiario = Diario.Abrir(campos, identificador.toStdString());
      // Rounds to four decimals to shed floating-point residue: 12.345678 gives 123456.78, then
      // 123457, then 12.3457.
      const double valor = std::round(campos.ValorCobranca * 10000) / 10000;
      const bool ok = TefDesktop.EfetuarPagamento(identificador.toStdString(), valor, p.Modalidade, p.Cartoes,
                                                  p.Financiamento, p.Parcelas, 0, std::string());
      TKrvTEFResp& r = TefDesktop.UltimaRespostaTEF();
      aprovado = ok && r.Sucesso && r.TransacaoAprovada();
    }
  } catch (const std::exception& e) {
    StatusTransacao = TStatusTrasacao::sttFinalizada;
    try {
      Ctx().Registrar(e, "Transacionar", "frame.tef.cobranca");
    } catch (...) {
    }
    // Not approved here, and nothing is shown (the cause is in the log); a transaction the library
    // still holds is reported (and reversed) at the next one.
    Diario.Encerrar(idDiario);
    return false;
  }
  StatusTransacao = TStatusTrasacao::sttFinalizada;
  if (!aprovado) {
    msg(QStringLiteral("CANCELADO! \r\nAGUARDE, RETORNANDO..."));
    Diario.Encerrar(idDiario);
  } else {
    msg(QStringLiteral("APROVADO! \r\nAGUARDE, GERANDO RETORNO PARA O CAIXA..."));
    TKrvTEFResp& r = TefDesktop.UltimaRespostaTEF();
    const bool pix = campos.FormaPgtoClassificacao == 7;
    const TRespostaTefCobranca dados = DadosRespostaTef(r);
    // For a card, the account picked in the acquirer menu replaces the one on the charge; a PIX
    // charge keeps its own.
    if (!pix && !ContaFinanceiraAdquirente.isEmpty()) campos.FinanceiroContaIdpk = ContaFinanceiraAdquirente;
    if (campos.FinanceiroContaIdpk.trimmed().isEmpty() && ui.selecionarConta) {
      NaPrincipal([&] {
        campos.FinanceiroContaIdpk = ui.selecionarConta(
            QStringLiteral("Informe uma conta bancaria para lançar o financeiro!\r\nPara não solicitar uma conta "
                           "bancaria em todas cobranças, definir uma conta bancária no cadastro da forma de pagamento."),
            false);
      });
    }
    // The journal entry carries what the recording needs: the account and the approved transaction.
    // (the new entry is on disk before the old one goes).
    const std::string novo =
        Diario.Abrir(campos, r.DocumentoVinculado.empty() ? identificador.toStdString() : r.DocumentoVinculado);
    Diario.Aprovada(novo, r.NSU, r.Rede, dados.Informacao68.toStdString());
    Diario.Encerrar(idDiario);
    idDiario = novo;
    for (;;) {
      try {
        // Each attempt works on a copy, so a failed one leaves no half-filled fields behind for
        // the retry. Only the id and the type go back to the caller's charge.
        TCamposCobranca c = campos;
        RegistrarCobranca(c, r, idDiario);
        campos.CobrancaPagaIdpk = c.CobrancaPagaIdpk;
        campos.TipoCobranca = c.TipoCobranca;
        campos.CobrancaPaga = true;
        break;
      } catch (const std::exception& e) {
        const QString texto =
            (pix ? QStringLiteral("Não foi possível salvar os dados da transação PIX!\r\n\r\n")
                 : QStringLiteral("Não foi possível salvar os dados da transação de cartão!\r\n\r\n")) +
            QString::fromUtf8(e.what());
        try {
          Ctx().Registrar(e, pix ? "ProcessaRecebimentoTefPix" : "ProcessaRecebimentoTefCartao", "frame.tef.cobranca");
        } catch (...) {
        }
        bool denovo = false;
        if (ui.tentarNovamente) NaPrincipal([&] { denovo = ui.tentarNovamente(texto); });
        if (denovo) continue;
        // Fault mended (lost card payment): marking the line paid with no movement behind it would lose the
        // charge taken from the card, as nothing would record or upload it. The operator may retry; otherwise
        // the journal keeps the approved transaction for the next TEF start and the line stays unpaid.
        Aviso(QStringLiteral("A cobrança aprovada será registrada quando o TEF for iniciado novamente (NSU ") +
                  Q(r.NSU) + QStringLiteral(")."),
              QStringLiteral("aviso"), 8);
        break;
      }
    }
    // A PIX movement goes up only under its local (negative) id: one found already recorded may hold the
    // server's id and is on the server.
    bool inteiro = false;
    const qlonglong id = campos.CobrancaPagaIdpk.trimmed().toLongLong(&inteiro);
    // A PIX id of "-15" is sent, while "4821" or a text that is not a number is not. Other charge
    // types are sent whatever their id looks like.
    const bool enviar = campos.TipoCobranca != kTipoPix || (inteiro && id < 0);
    if (campos.CobrancaPaga && Dialogos.EnviarCobranca && !campos.CobrancaPagaIdpk.trimmed().isEmpty() && enviar) {
      try {
        const QString novo = Dialogos.EnviarCobranca(campos.CobrancaPagaIdpk, campos.TipoCobranca);
        // An empty answer keeps the local id. A failed upload is only logged, since the movement
        // is already recorded and the charge remains paid.
        if (!novo.isEmpty()) campos.CobrancaPagaIdpk = novo;
      } catch (const std::exception& e) {
        try {
          Ctx().Registrar(e, "EnviarCobrancaCartaoPix", "frame.tef.cobranca");
        } catch (...) {
        }
      }
    }
  }
  // A cancel pressed too late for this payment is dropped, so that it does not stop the next
  // operation.
  CanceladoPeloOperador = false;
  try {
    TefDesktop.ExibirMensagemPinPad(SaudacaoPinPad().toStdString());
  } catch (...) {
  }
  return campos.CobrancaPaga;
}

// The order matters: movement first, then the marks, then the journal. A stop in between leaves
// the entry open, and the next start calls this again, where recording only once keeps the charge
// from being doubled.
void TDmTef::RegistrarCobranca(TCamposCobranca& campos, TKrvTEFResp& resposta, const std::string& idDiario) {
  RegistrarCobrancaTefUmaVez(Ctx(), campos, DadosRespostaTef(resposta));
  PontoTef("commit");
  // The journal entry is what says the charge is done; the mark only lets the file go sooner.
  MarcarRespostaRegistrada(resposta);
  TefDesktop.RespostasTEF().GravarRespostaTEF(resposta, false);
  // The store may hold its own copy of the response. It is marked as well, or it would still look
  // unrecorded when the next start searches by document.
  if (TKrvTEFResp* g = RespostaGuardada(resposta.Rede, resposta.NSU); g && g != &resposta) {
    MarcarRespostaRegistrada(*g);
    TefDesktop.RespostasTEF().GravarRespostaTEF(*g, false);
  }
  Diario.Encerrar(idDiario);
}

void TDmTef::CobrancaRecuperadaVenda(const TCamposCobranca& campos) {
  if (campos.Origem != kOrigemVenda || campos.OrigemIdpk.trimmed().isEmpty() || !Dialogos.CobrancaRecuperada) return;
  // The charge is already recorded at this point, so a failing handler is logged and does not turn
  // the recovery into an error.
  try {
    Dialogos.CobrancaRecuperada(campos.OrigemIdpk.trimmed());
  } catch (const std::exception& e) {
    try {
      Ctx().Registrar(e, "CobrancaRecuperada", kUnidadeModuloTef);
    } catch (...) {
    }
  }
}

void TDmTef::AcertarCobrancasPendentes() {
  auto& store = TefDesktop.RespostasTEF();
  for (const auto& e : Diario.Listar()) {
    TKrvTEFResp* r = nullptr;
    // An entry has an NSU only once the approval was noted in it. One cut short before that is
    // searched below by its identifier.
    if (!e.Nsu.empty()) r = RespostaGuardada(e.Rede, e.Nsu);
    for (int i = 0; !r && i < store.Count(); ++i) {
      TKrvTEFResp& x = store.GetItem(i);
      // Skipping responses already recorded keeps one payment from being matched to a second
      // journal entry.
      if (x.DocumentoVinculado == e.Identificador && x.Header() == "CRT" && x.Sucesso && !RespostaRegistrada(x))
        r = &x;
    }
    if (!r) {
      // Never approved, or lost before its response reached the disk: the library reports it as
      // pending at the next transaction, and it is reversed then.
      TefDesktop.GravarLog("Cobrança TEF sem resposta encerrada: " + e.Id);
      Diario.Encerrar(e.Id);
      continue;
    }
    if (!r->CNFEnviado()) continue;  // still undecided: asked again at the next start
    if (auto d = DecisaoGravada(*r); d && StatusEstorno(*d)) {
      Diario.Encerrar(e.Id);  // reversed: the charge stays unpaid
      continue;
    }
    // A copy, because recording fills in fields and the journal's entry is read-only here.
    TCamposCobranca campos = e.Campos;
    try {
      RegistrarCobranca(campos, *r, e.Id);
      TefDesktop.GravarLog("Cobrança TEF acertada: venda " + campos.OrigemIdpk.toStdString() + ", NSU " + r->NSU);
      CobrancaRecuperadaVenda(campos);
    } catch (const std::exception& ex) {
      // The entry stays open and the loop goes on, so one charge that cannot be saved does not
      // hold back the others.
      Aviso(QStringLiteral("Não foi possível salvar os dados da transação de cartão!\r\n\r\n") +
                QString::fromUtf8(ex.what()),
            QStringLiteral("erro"), 5);
    }
  }
  // Approved payments without a journal entry have nothing to be recorded against.
  for (int i = 0; i < store.Count(); ++i) {
    TKrvTEFResp& x = store.GetItem(i);
    // A response whose decision has not been sent yet is left unmarked, as the pending question
    // may still need it.
    if (x.Header() == "CRT" && x.Sucesso && x.CNFEnviado() && !RespostaRegistrada(x) &&
        !Diario.Achar(x.Rede, x.NSU, x.DocumentoVinculado)) {
      MarcarRespostaRegistrada(x);
      store.GravarRespostaTEF(x);
    }
  }
}

}  // namespace kv::payment
