/*
 * Drives the option panel of one sale or NFC-e. AbrirOpcoes stores the record's ids and flags, and
 * AtualizarComponentesTela turns them into a header and a set of visible rows. A tap either opens
 * another route and closes the panel 50 ms later, or hides the card while a query or a child
 * overlay runs and closes when that ends. FecharOpcoes is where these paths meet: it lets the
 * automatic synchronisation run again and calls OnClose. Callbacks that may arrive late hold the
 * panel through a QPointer, since the owner may have destroyed it meanwhile.
 */
#include "fiscal/nfce/screens/frm_venda_opcoes.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "core/avisos.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/conectividade.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/mensagens_erro.h"
#include "fiscal/nfce/cancelamento_venda.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "fiscal/nfce/screens/frm_certificado_csc_configurar.h"
#include "fiscal/nfce/screens/frm_nfce_emissao.h"
#include "fiscal/nfce/screens/frm_venda_nfce_cancelar.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/util_telas.h"
#include "shell/shell_services.h"
#include "shell/worker.h"

namespace kv::nfce {

namespace {

const char* const kUnidadeFrmVendaOpcoes = "frame.venda.opcoes";

// Builds one option row. All rows share the object name btnOpcaoVenda because the style sheet
// selects by it; a row with another name would lose the whole look, including the focus colour
// that keyboard users rely on.
QPushButton* Linha(const QString& texto, QWidget* pai) {
  auto* b = kv::sale::BotaoVenda(texto, QStringLiteral("btnOpcaoVenda"), pai);
  b->setFixedHeight(50);
  b->setStyleSheet(QStringLiteral(
      "#btnOpcaoVenda { background: #FFFFFF; border: none; border-bottom: 1px solid #E5E7EB; text-align: left; "
      "padding: 0 16px; font-size: 16px; color: #1F2937; } #btnOpcaoVenda:hover { background: #F3F4F6; } "
      "#btnOpcaoVenda:focus { background: #E0F2FE; }"));
  return b;
}

}  // namespace

TFrmVendaOpcoes::TFrmVendaOpcoes(QWidget* anchor) : TSobreposicaoVenda(anchor, 300) {
  setObjectName(QStringLiteral("frmVendaOpcoes"));
  FecharNoFundo = true;
  // Cancelling closes the panel only while the card is visible. Once EsconderPainel has hidden it,
  // an overlay or query is in progress, and closing here would report the end to the owner too
  // early.
  AoCancelar = [this] {
    if (Cartao()->isVisible()) FecharOpcoes();
  };
  Corpo()->setContentsMargins(0, 0, 0, 5);
  Corpo()->setSpacing(0);
  rcNumeroVenda = new QWidget(Cartao());
  rcNumeroVenda->setObjectName(QStringLiteral("rcNumeroVenda"));
  rcNumeroVenda->setFixedHeight(60);
  auto* cab = new QHBoxLayout(rcNumeroVenda);
  cab->setContentsMargins(16, 0, 8, 0);
  txtNumeroVenda = new QLabel(rcNumeroVenda);
  txtNumeroVenda->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: bold; background: transparent;"));
  auto* fechar = new QToolButton(rcNumeroVenda);
  fechar->setIcon(kv::shell::Icone(QStringLiteral("fechar"), Qt::white));
  fechar->setIconSize(QSize(22, 22));
  fechar->setFixedSize(44, 44);
  fechar->setAutoRaise(true);
  fechar->setCursor(Qt::PointingHandCursor);
  cab->addWidget(txtNumeroVenda, 1);
  cab->addWidget(fechar);
  Corpo()->addWidget(rcNumeroVenda);
  btnVisualizar = Linha(QStringLiteral("Visualizar"), Cartao());
  btnVisualizarSefaz = Linha(QStringLiteral("Visualizar no site da SEFAZ"), Cartao());
  btnConsultarNfce = Linha(QStringLiteral("Consultar NFC-e"), Cartao());
  btnEmitirNfce = Linha(QStringLiteral("Emitir NFC-e"), Cartao());
  btnCompartilhar = Linha(QStringLiteral("Imprimir"), Cartao());
  btnCancelarVenda = Linha(QStringLiteral("Cancelar venda"), Cartao());
  // The red text is made by replacing a piece of the sheet set in Linha, so the searched text must
  // match that sheet exactly. If the colour changes there and not here, the replacement finds
  // nothing and this row looks like the others.
  btnCancelarVenda->setStyleSheet(btnCancelarVenda->styleSheet().replace(QStringLiteral("color: #1F2937"),
                                                                         QStringLiteral("color: #DC2626; font-weight: bold")));
  for (auto* b : {btnVisualizar, btnVisualizarSefaz, btnConsultarNfce, btnEmitirNfce, btnCompartilhar, btnCancelarVenda})
    Corpo()->addWidget(b);
  // Every button but "Emitir NFC-e" takes one tap per 100 ms.
  const auto guardado = [this](QAbstractButton* b, void (TFrmVendaOpcoes::*f)()) {
    connect(b, &QAbstractButton::clicked, this, [this, b, f] {
      if (kv::shell::ComponentClick(b, 100)) (this->*f)();
    });
  };
  guardado(fechar, &TFrmVendaOpcoes::FecharOpcoes);
  guardado(btnVisualizar, &TFrmVendaOpcoes::btnVisualizarClick);
  guardado(btnVisualizarSefaz, &TFrmVendaOpcoes::btnVisualizarSefazClick);
  guardado(btnConsultarNfce, &TFrmVendaOpcoes::btnConsultarNfceClick);
  connect(btnEmitirNfce, &QPushButton::clicked, this, [this] { btnEmitirNfceClick(); });
  guardado(btnCompartilhar, &TFrmVendaOpcoes::btnCompartilharClick);
  guardado(btnCancelarVenda, &TFrmVendaOpcoes::btnCancelarVendaClick);
}

// Turns synchronisation back on even when the panel is destroyed without passing through
// FecharOpcoes. The QPointers read as null for overlays that are already gone, so those are
// skipped.
TFrmVendaOpcoes::~TFrmVendaOpcoes() {
  for (QWidget* w : std::initializer_list<QWidget*>{FEmissaoNfce, FCancelarNfce, FConfigurarCertificadoCsc})
    if (w) w->deleteLater();
  kv::core::DM().PermitirSincronizacaoAutomatica = true;
}

QString TFrmVendaOpcoes::Cabecalho() const { return txtNumeroVenda->text(); }

void TFrmVendaOpcoes::AbrirOpcoes(const QString& vendaIdpk, const QString& nfceIdpk, const QString& linkNfceSefaz,
                                  const QString& numeroVenda, const QString& status, bool sincronizada,
                                  bool atualizarLista, bool nfceErro, bool bonificacao, bool nfceRecebimento) {
  // Switched off before the record is stored and drawn; FecharOpcoes and the destructor are the
  // two places here that switch it on again.
  kv::core::DM().PermitirSincronizacaoAutomatica = false;
  // The ids are trimmed because later decisions test them with isEmpty: an NFC-e id made of blanks
  // must count as no NFC-e, or the panel would offer to query and cancel a document that does not
  // exist.
  FVendaIdpk = vendaIdpk.trimmed();
  FNfceIdpk = nfceIdpk.trimmed();
  FLinkNfceSefaz = linkNfceSefaz.trimmed();
  // A blank number still gives a readable header, for example "Venda: #Sem número".
  FNumeroVenda = numeroVenda.trimmed().isEmpty() ? QStringLiteral("Sem número") : numeroVenda.trimmed();
  FStatus = status;
  FSincronizada = sincronizada;
  FAtualizarLista = atualizarLista;
  FNfceErro = nfceErro;
  FBonificacao = bonificacao;
  FNfceRecebimento = nfceRecebimento;
  AtualizarComponentesTela();
}

void TFrmVendaOpcoes::AtualizarComponentesTela() {
  QString cor;
  // These start values suit a plain record, and each branch below changes only what differs. The
  // branches are tried in order: cancelled, then NFC-e, then bonus, then ordinary sale, so a bonus
  // that has an NFC-e id is shown as an NFC-e.
  bool vis = true, sefaz = false, consultar = false, emitir = false, cancelar = true;
  QString cancelarTexto;
  // The NFC-e list passes its status in capitals: matched by its letter case, a cancelled NFC-e
  // ("CANCELADA") offered to be cancelled again, with its sale, and its emission.
  if (FStatus.compare(QLatin1String("Cancelada"), Qt::CaseInsensitive) == 0) {
    // Cancelled wins over the NFC-e id. With status "CANCELADA" and an id present, the header
    // still reads "Venda: #" and only "Visualizar" and "Imprimir" remain.
    cor = QStringLiteral("#D4380D");
    cancelar = false;
    txtNumeroVenda->setText(QStringLiteral("Venda: #") + FNumeroVenda);
  } else if (!FNfceIdpk.isEmpty()) {
    txtNumeroVenda->setText(QStringLiteral("NFC-e: #") + FNumeroVenda);
    cor = QStringLiteral("#52C41A");
    vis = !FNfceRecebimento;
    sefaz = consultar = true;
    // An issued NFC-e has nothing left to emit, so the row appears only after an error or while
    // waiting. For "AGUARDANDO" it is shown, yet btnEmitirNfceClick answers with a notice instead
    // of emitting.
    emitir = FNfceErro || FStatus == QLatin1String("AGUARDANDO");
    cancelarTexto = FNfceRecebimento ? QStringLiteral("Cancelar NFC-e") : QStringLiteral("Cancelar Venda e NFC-e");
  } else if (FBonificacao) {
    txtNumeroVenda->setText(QStringLiteral("Bonificação: #") + FNumeroVenda);
    cor = QStringLiteral("#FA8C16");
    cancelarTexto = QStringLiteral("Cancelar bonificação");
  } else {
    txtNumeroVenda->setText(QStringLiteral("Venda: #") + FNumeroVenda);
    cor = QStringLiteral("#52C41A");
    emitir = true;
    cancelarTexto = QStringLiteral("Cancelar venda");
  }
  // Applied after the branches so that the permission overrides whatever they chose. A
  // NfceBloqueada that is set replaces the company's rights entirely; the two are not combined.
  if (NfceBloqueada ? NfceBloqueada() : kv::core::Empresa().PermissoesUsuario().Nfce == kv::core::tpBloqueado) emitir = false;
  rcNumeroVenda->setStyleSheet(QStringLiteral("#rcNumeroVenda { background: %1; border-top-left-radius: 12px; "
                                              "border-top-right-radius: 12px; }").arg(cor));
  // The tap looks for the screen that shows the sale (RotaVisualizar); without one it only closes.
  btnVisualizar->setVisible(vis);
  btnVisualizarSefaz->setVisible(sefaz);
  btnConsultarNfce->setVisible(consultar);
  btnEmitirNfce->setVisible(emitir);
  btnCompartilhar->setVisible(true);
  btnCancelarVenda->setVisible(cancelar);
  btnCancelarVenda->setText(cancelarTexto);
  // The card may still be hidden by EsconderPainel, so it is shown again, and it is sized only
  // after the rows' visibility is settled, because hidden rows take no space in the layout.
  Cartao()->show();
  Cartao()->adjustSize();
  SemFundo = false;
  Mostrar();
  // The keyboard on the first option: Tab walks them, Enter or Space chooses, Esc closes.
  QWidget* primeira = this;
  // isVisibleTo asks whether the row would show once the panel does, so the answer does not depend
  // on the panel's own ancestors being on screen. "Imprimir" is visible in every state, so a row
  // is found each time.
  for (QWidget* b : {btnVisualizar, btnVisualizarSefaz, btnConsultarNfce, btnEmitirNfce, btnCompartilhar, btnCancelarVenda})
    if (primeira == this && b->isVisibleTo(this)) primeira = b;
  primeira->setFocus(Qt::OtherFocusReason);
}

// The backdrop goes with the options while an overlay or a query runs: the overlay brings its own.
// The panel itself stays shown: the cancel and emission overlays are its children.
void TFrmVendaOpcoes::EsconderPainel() {
  Cartao()->hide();
  SemFundo = true;
  update();
}

// Used after opening a route, so the panel goes away shortly after the new screen was requested
// rather than in the middle of the tap's own handler. The timer is bound to this object and is
// dropped with it.
void TFrmVendaOpcoes::FecharDepoisDe50ms() {
  QPointer<TFrmVendaOpcoes> self(this);
  QTimer::singleShot(50, this, [self] {
    if (self) self->FecharOpcoes();
  });
}

// FFechado lets only the first call through, since a pending 50 ms timer and the close button or
// an overlay can both get here. Nothing in this class clears it, so an instance serves a single
// opening. OnClose comes last because the owner may dispose of the panel there; no member may be
// touched after it.
void TFrmVendaOpcoes::FecharOpcoes() {
  if (FFechado) return;
  FFechado = true;
  kv::core::DM().PermitirSincronizacaoAutomatica = true;
  hide();
  if (OnClose) OnClose(this);
}

// Prefers the dedicated viewing screen when it is registered. Otherwise the finished-sale screen
// serves, but only for a sale whose stored status is exactly "Finalizada". The status is read from
// the database, not from FStatus, which holds whatever text the calling list passed. A failed read
// is logged and gives the empty result, the same as having no screen.
std::string TFrmVendaOpcoes::RotaVisualizar() const {
  const auto& telas = kv::shell::RegisteredScreens();
  if (telas.count("ROUTE/VISUALIZARVENDA")) return "ROUTE/VISUALIZARVENDA";
  if (!telas.count("ROUTE/VENDAFINALIZADA")) return {};
  try {
    auto q = kv::sale::ContextoPrograma().Ler("select ven_status from venda where ven_idpk = :id",
                                              {{"id", kv::sale::IdOuNulo(FVendaIdpk)}});
    if (!q->IsEmpty() && q->FieldByName("ven_status").AsString() == "Finalizada") return "ROUTE/VENDAFINALIZADA";
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "RotaVisualizar", kUnidadeFrmVendaOpcoes);
  }
  return {};
}

void TFrmVendaOpcoes::btnVisualizarClick() {
  const std::string rota = RotaVisualizar();
  if (auto* j = kv::shell::TFrmBackGround::Instance(); j && j->Route() && !rota.empty()) {
    if (rota == "ROUTE/VISUALIZARVENDA") {
      j->Route()->Open(rota, kv::shell::TRouteParams::New(kv::shell::Json{{"VendaIdpk", FVendaIdpk.toStdString()}}));
    } else {
      // Shown only, and "Voltar" comes back to the list the options were opened from.
      kv::shell::Json p{{"acao", "visualizar_venda"}, {"ven_idpk", FVendaIdpk.toStdString()}};
      const std::string atual = j->Route()->ActiveRoute();
      // "voltar" is added only when a route is active; without it the target gets just the action
      // and the sale id.
      if (!atual.empty()) p["voltar"] = {{"rota", atual}, {"params", kv::shell::Json::object()}};
      j->Route()->Open(rota, kv::shell::TRouteParams::New(p));
    }
  }
  FecharDepoisDe50ms();
}

void TFrmVendaOpcoes::btnVisualizarSefazClick() {
  if (!FLinkNfceSefaz.isEmpty() && kv::shell::ShellServices().AbrirUrl) kv::shell::ShellServices().AbrirUrl(FLinkNfceSefaz);
  FecharDepoisDe50ms();
}

// The early returns come before EsconderPainel, so without internet or without a fiscal component
// the options stay open for another choice.
void TFrmVendaOpcoes::btnConsultarNfceClick() {
  if (!kv::core::TemInternet(true)) return;
  auto* comp = OperacoesNfce().Componente ? OperacoesNfce().Componente() : nullptr;
  if (!comp) return;
  EsconderPainel();
  FAtualizarLista = true;
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ExibirAguardando(QStringLiteral("Consultando NFC-e..."));
  // The id is copied out as plain text so that the background part never reads a field of the
  // panel, which may be destroyed while the query runs.
  const std::string id = FNfceIdpk.toStdString();
  QPointer<TFrmVendaOpcoes> self(this);
  // Carries the error text from the background lambda to the closing one. Shared ownership keeps
  // it alive for both, whatever happens to the panel; empty means that no exception was caught.
  auto falha = std::make_shared<std::string>();
  kv::shell::Anonymous(
      [comp, id, falha] {
        // Fault mended: a query or store that raised was dropped by the worker, and the panel closed as after a finished query.
        try {
          TTravaComponente trava;
          ConsultarNfce(*comp, id, true);
        } catch (const std::exception& e) {
          *falha = "Não foi possível consultar a NFC-e.\r\n" + kv::core::MensagemOperador(e);
          kv::core::DM().RegistrarExcecao(e, "btnConsultarNfceTap", kUnidadeFrmVendaOpcoes);
        }
      },
      [self, falha] {
        // The waiting notice and the error message belong to the shell, so they are handled before
        // self is tested: the notice must go even when the panel no longer exists.
        if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharAguardando();
        if (!falha->empty()) kv::core::ExibirToast(*falha, "erro", "TopCentro", 5);
        if (self) self->FecharOpcoes();
      });
}

// Goes through its conditions from cheapest to dearest: status, availability, certificates, and
// last the database check for unpaid charges. Each refusal shows a notice and leaves the options
// open.
void TFrmVendaOpcoes::btnEmitirNfceClick() {
  if (FStatus == QLatin1String("AGUARDANDO")) {
    kv::core::ExibirToast("NFC-e com status \"Aguardando\" só pode ser emitida pelo KorvessaWeb!", "aviso", "TopCentro", 4);
    return;
  }
  if (!EmissaoDisponivel()) {
    kv::core::ExibirToast("A emissão de NFC-e não está disponível nesta instalação.", "aviso", "TopCentro", 4);
    return;
  }
  const auto cfg = kv::core::Empresa().Configuracoes();
  // Both the digital certificate and the CSC must be filled in to emit. If either is missing,
  // control falls to the configuration overlay at the end of the method.
  if (cfg.CertificadoDigitalPreenchido && cfg.CertificadoCscPreenchido) {
    if (!cfg.CertificadoDigitalAtivo) {
      kv::core::ExibirToast("Não é possivel emitir a NFC-e sem o certificado digital ativo!", "aviso", "TopCentro", 3);
      return;
    }
    // A receipt NFC-e skips this check, because its FVendaIdpk is not the id of a sale.
    if (!FNfceRecebimento && kv::sale::TVenda::ExisteCobrancaPendenteVenda(kv::sale::ContextoPrograma(), FVendaIdpk)) {
      kv::core::ExibirToast("Não é possivel finalizar a venda sem ter recebido o pagamento!", "aviso", "TopCentro", 3);
      return;
    }
    if (FEmissaoNfce) FEmissaoNfce->deleteLater();
    FAtualizarLista = true;
    FEmissaoNfce = new TFrmNfceEmissao(this);
    QPointer<TFrmVendaOpcoes> self(this);
    // Runs when the emission overlay closes. The NFC-e id is taken from the overlay, since a first
    // emission starts with FNfceIdpk empty. A failure to update the sale is only logged, so the
    // panel still closes and the owner is still told.
    FEmissaoNfce->OnClose = [self](TFrmNfceEmissao* painel) {
      if (!self) return;
      const std::string nfce = painel->NfceIdpk().toStdString();
      if (!nfce.empty() && !self->FNfceRecebimento) {
        try {
          TEmissaoNfce(self->FVendaIdpk.toStdString(), nfce, false).AtualizarStatusTipoVenda();
        } catch (const std::exception& e) {
          kv::core::DM().RegistrarExcecao(e, "FecharFEmissaoNfce", kUnidadeFrmVendaOpcoes);
        }
      }
      painel->hide();
      painel->deleteLater();
      self->FecharOpcoes();
    };
    EsconderPainel();
    // Three ways to start: a receipt NFC-e by its own id, a sale whose NFC-e already exists with
    // that id and true, and a first emission with an empty id and false.
    if (FNfceRecebimento)
      FEmissaoNfce->EfetuarNfceRecebimento(FNfceIdpk, {}, {}, {}, {}, {}, 0, true);
    else if (!FNfceIdpk.isEmpty())
      FEmissaoNfce->EfetuarNfce(FVendaIdpk, FNfceIdpk, true);
    else
      FEmissaoNfce->EfetuarNfce(FVendaIdpk, QString(), false);
    return;
  }
  // Here the panel is neither hidden nor closed: when the configuration overlay ends, the operator
  // is back at the options and can tap "Emitir NFC-e" again.
  if (FConfigurarCertificadoCsc) FConfigurarCertificadoCsc->deleteLater();
  FConfigurarCertificadoCsc = new TFrmCertificadoCscConfigurar(this);
  FConfigurarCertificadoCsc->OnClose = [](TFrmCertificadoCscConfigurar* t) { t->deleteLater(); };
  FConfigurarCertificadoCsc->Configurar();
}

void TFrmVendaOpcoes::btnCompartilharClick() {
  if (auto* j = kv::shell::TFrmBackGround::Instance(); j && j->Route()) {
    // With an NFC-e id the NFC-e is printed and the sale id goes along; otherwise the sale itself
    // is printed.
    kv::shell::Json p = FNfceIdpk.isEmpty()
                            ? kv::shell::Json{{"impressao", "venda"}, {"idpk", FVendaIdpk.toStdString()}}
                            : kv::shell::Json{{"impressao", "nfce"}, {"idpk", FNfceIdpk.toStdString()},
                                              {"venda_idpk", FVendaIdpk.toStdString()}};
    j->Route()->Open("ROUTE/PDF", kv::shell::TRouteParams::New(p));
  }
  FecharDepoisDe50ms();
}

// Holds the checks that must pass before a cancellation starts, in order: cash register, returned
// items, internet, supervisor password. IniciarCancelamento repeats none of them, so code that
// calls it directly must have made them already.
void TFrmVendaOpcoes::btnCancelarVendaClick() {
  if (!FNfceRecebimento && !FVendaIdpk.isEmpty()) {
    // A non-empty answer is the number of the register that blocks the cancellation. It is padded
    // to six digits for the message: "42" is shown as "000042".
    const QString caixa = kv::sale::CaixaDoPrograma().CaixaDaVendaAberto(FVendaIdpk);
    if (!caixa.isEmpty()) {
      kv::core::ExibirToast(("Não é possível cancelar uma venda efetuada em outro caixa!\r\n\r\nÉ necessário reabrir o caixa "
                             "número " + caixa.rightJustified(6, QLatin1Char('0')) + " que a venda foi feita.")
                                .toStdString(),
                            "aviso", "TopCentro", 7);
      return;
    }
  }
  // Cancelling a sale whose items a return already refunded would pay the customer back a second time.
  if (!FNfceRecebimento && !FVendaIdpk.isEmpty() && VendaComDevolucao(FVendaIdpk.toStdString())) {
    kv::core::ExibirToast(kVendaComDevolucao, "aviso", "TopCentro", 7);
    return;
  }
  // Only a record with an NFC-e needs the connection; a plain sale can be cancelled offline.
  if (!FNfceIdpk.isEmpty() && !kv::core::TemInternet(true)) return;
  const std::string senha = kv::core::Parametros().GetValueByProperty("senha_supervisor");
  std::string cancelar = kv::core::Parametros().GetValueByProperty("cancelar_venda");
  // A parameter that was never filled in counts as "S", so a configured supervisor password is
  // asked for by default.
  if (cancelar.empty()) cancelar = "S";
  const auto& pedir = kv::shell::ShellServices().SolicitarSenhaSupervisor;
  // The password is requested only when one is configured, the parameter is "S" and the shell
  // provides the prompt. In every other case the cancellation starts at once.
  if (!senha.empty() && cancelar == "S" && pedir) {
    QPointer<TFrmVendaOpcoes> self(this);
    pedir(QStringLiteral("CANCELAMENTO ") + (FNfceIdpk.isEmpty() ? QStringLiteral("DE VENDA") : QStringLiteral("DE NFCE")),
          [self] {
            if (self) self->IniciarCancelamento();
          });
    return;
  }
  IniciarCancelamento();
}

// Builds a fresh overlay on each call and copies the record into it before showing it.
// FAtualizarLista is set at the start, so the owner reloads its list even if the operator gives up
// in the overlay.
void TFrmVendaOpcoes::IniciarCancelamento() {
  if (FCancelarNfce) FCancelarNfce->deleteLater();
  FAtualizarLista = true;
  FCancelarNfce = new TFrmVendaNfceCancelar(this);
  QPointer<TFrmVendaOpcoes> self(this);
  FCancelarNfce->OnClose = [self](TFrmVendaNfceCancelar* o) {
    o->hide();
    o->deleteLater();
    if (self) self->FecharOpcoes();
  };
  FCancelarNfce->Bonificacao = FBonificacao;
  FCancelarNfce->NfceIdpk = FNfceIdpk;
  // A receipt NFC-e's id here is its receivable's origin, not a sale: passed on, its cancel touched that id's sale row.
  FCancelarNfce->VendaIdpk = FNfceRecebimento ? QString() : FVendaIdpk;
  EsconderPainel();
  FCancelarNfce->Mostrar();
  // A sale without an NFC-e is confirmed straight away, with no further tap. The overlay must
  // already be filled in and shown by then, and its OnClose set, because the confirmation may end
  // by closing it. With an NFC-e the overlay waits for the operator.
  if (FNfceIdpk.isEmpty() && !FVendaIdpk.isEmpty()) FCancelarNfce->btnConfirmarCancelamentoClick();
}

}  // namespace kv::nfce
