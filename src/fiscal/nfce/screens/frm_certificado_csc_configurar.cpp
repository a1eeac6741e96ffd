/*
 * Builds a two-step overlay that collects what a company still lacks to issue NFC-e: the
 * certificate file with its password, then the CSC and its id. Configurar reads the stored
 * configuration, passes on what is already there and opens the first missing step. The certificate
 * is imported on a worker, whose completion moves on to the CSC step or closes; the CSC is saved
 * directly in the button's handler. FOcupado keeps the handlers out while an import runs, and each
 * finished or cancelled run ends in Notificar, which reports to the owner once.
 */
#include "fiscal/nfce/screens/frm_certificado_csc_configurar.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "core/avisos.h"
#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/mensagens_erro.h"
#include "fiscal/component/KrvNFe.h"
#include "fiscal/nfce/certificado_csc.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/teclado.h"
#include "shell/screens/util_telas.h"
#include "shell/worker.h"

namespace kv::nfce {

namespace {

// Screen name recorded with the exceptions logged here.
const char* const kUnidadeFrmCertificadoCscConfigurar = "frame.certificado.csc.configurar";

// Word wrap lets the long notes break inside the step: 482 px less the two 20 px margins leaves
// 442. The style is read as Latin-1, so keep it plain ASCII; accents belong in the text, which
// arrives as a QString.
QLabel* Texto(const QString& t, const char* estilo, QWidget* pai) {
  auto* l = new QLabel(t, pai);
  l->setWordWrap(true);
  l->setStyleSheet(QString::fromLatin1(estilo));
  return l;
}

QLineEdit* Campo(const QString& prompt, QWidget* pai) {
  auto* e = new QLineEdit(pai);
  e->setPlaceholderText(prompt);
  e->setMinimumHeight(46);
  e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #D1D5DB; border-radius: 8px; padding: 0 10px; font-size: 16px; }"));
  return e;
}

// Null when no component provider is registered. Configurar then skips the component, while the
// import and SalvarCsc are handed the null pointer as it is.
kv::fiscal::TKrvNFe* Componente() { return OperacoesNfce().Componente ? OperacoesNfce().Componente() : nullptr; }

}  // namespace

// One function shared by all instances: assigning through the returned reference replaces the
// chooser for the whole program. An empty function is allowed, and rcBuscaCertificadoClick treats
// it as no file chosen.
std::function<QString(QWidget*)>& TFrmCertificadoCscConfigurar::EscolherArquivo() {
  static std::function<QString(QWidget*)> f = [](QWidget* pai) {
    // The filter "Certificado PFX|*.pfx" in Qt's form: a description followed by its patterns in
    // brackets (Qt would take "|*.pfx" as part of a pattern and list no file).
    return QFileDialog::getOpenFileName(pai, QStringLiteral("Certificado digital"), QString(),
                                        QStringLiteral("Certificado PFX (*.pfx)"));
  };
  return f;
}

// Builds both steps up front and leaves them hidden, for Configurar to pick one. The button bar is
// shared: a hidden step takes no room in the layout, so the bar sits right below the visible one.
TFrmCertificadoCscConfigurar::TFrmCertificadoCscConfigurar(QWidget* anchor)
    : TSobreposicaoVenda(anchor, kLarguraCertificado) {
  setObjectName(QStringLiteral("frmCertificadoCscConfigurar"));
  // Each step fills the card above the button bar: the card is the step's size plus the bar.
  Corpo()->setContentsMargins(0, 0, 0, 0);
  Corpo()->setSpacing(0);

  lyCorpoCertificado = new QWidget(Cartao());
  lyCorpoCertificado->setFixedSize(kLarguraCertificado, kAlturaCertificado);
  auto* lc = new QVBoxLayout(lyCorpoCertificado);
  lc->setContentsMargins(20, 16, 20, 8);
  lc->setSpacing(4);
  lc->addWidget(Texto(QStringLiteral("Certificado Digital"), "font-size: 22px; font-weight: bold; color: #1F2937;", lyCorpoCertificado));
  const char* const notas[] = {
      "O certificado digital é necessário para emissão de documentos fiscais.",
      "O sistema é compatível com os modelos de certificado digital do tipo A1 .",
      "O certificado digital modelo A1 é um arquivo digital, que permite a emissão de notas fiscais através de qualquer "
      "dispositivo, desde que esteja armazenado em nossos servidores.",
      "Para configurar basta informar a senha e carregar o certificado na área de Upload."};
  // The notes are narrow strings with accents, so they have to be decoded as UTF-8.
  for (const char* n : notas) lc->addWidget(Texto(QString::fromUtf8(n), "font-size: 13px; color: #4B5563;", lyCorpoCertificado));
  lc->addWidget(Texto(QStringLiteral("Arquivo do Certificado"), "font-size: 17px; font-weight: bold; color: #1F2937; margin-top: 6px;", lyCorpoCertificado));
  lc->addWidget(Texto(QStringLiteral("1 - Informe a senha do certificado"), "font-size: 14px; color: #374151;", lyCorpoCertificado));
  lc->addWidget(Texto(QStringLiteral("2 - Informe o arquivo do certificado"), "font-size: 14px; color: #374151;", lyCorpoCertificado));
  lc->addWidget(Texto(QStringLiteral("Senha do certificado digital"), "font-size: 14px; font-weight: bold; color: #374151; margin-top: 6px;", lyCorpoCertificado));
  auto* ls = new QHBoxLayout;
  edtSenhaCertificado = Campo(QString(), lyCorpoCertificado);
  edtSenhaCertificado->setEchoMode(QLineEdit::Password);
  rcExibirSenha = new QToolButton(lyCorpoCertificado);
  kv::shell::CarregarIconeSvg(rcExibirSenha, QStringLiteral("ico-see-password-black.svg"));
  rcExibirSenha->setIconSize(QSize(24, 24));
  rcExibirSenha->setFixedSize(46, 46);
  rcExibirSenha->setAutoRaise(true);
  rcExibirSenha->setProperty("estado", 1);
  ls->addWidget(edtSenhaCertificado, 1);
  ls->addWidget(rcExibirSenha);
  lc->addLayout(ls);
  rcBuscaCertificado = new QPushButton(QStringLiteral("Clique para abrir o seletor de arquivos para fazer o upload"), lyCorpoCertificado);
  rcBuscaCertificado->setObjectName(QStringLiteral("rcBuscaCertificado"));
  rcBuscaCertificado->setMinimumHeight(72);
  // Without a focus policy the area is skipped by Tab, and a click on it leaves the cursor in the
  // password field.
  rcBuscaCertificado->setFocusPolicy(Qt::NoFocus);
  rcBuscaCertificado->setStyleSheet(QStringLiteral(
      "#rcBuscaCertificado { border: 2px dotted #E4E9F0; border-radius: 10px; background: #F9FAFB; font-size: 15px; color: #374151; }"
      "#rcBuscaCertificado:hover { border-color: #00ACFA; }"
      "#rcBuscaCertificado:disabled { color: #9CA3AF; }"));
  lc->addWidget(rcBuscaCertificado);
  lc->addStretch(1);
  Corpo()->addWidget(lyCorpoCertificado);

  lyCorpoCsc = new QWidget(Cartao());
  // Only the height is fixed: this step has to fit a card of 517 px when it opens first and of 482
  // px when it follows the certificate step.
  lyCorpoCsc->setFixedHeight(kAlturaCsc);
  auto* lk = new QVBoxLayout(lyCorpoCsc);
  lk->setContentsMargins(20, 16, 20, 8);
  lk->setSpacing(4);
  lk->addWidget(Texto(QStringLiteral("Preencha o CSC (Código de segurança do contribuinte)"), "font-size: 20px; font-weight: bold; color: #1F2937;", lyCorpoCsc));
  lk->addWidget(Texto(QStringLiteral("CSC"), "font-size: 14px; font-weight: bold; color: #374151;", lyCorpoCsc));
  edtCsc = Campo(QStringLiteral("Exemplo: 1A2B3C4D-5E6F-7A8B-9C0D-1E2F3A4B5C6D"), lyCorpoCsc);
  edtCsc->setToolTip(QStringLiteral("Código de segurança do contribuinte. Gerado pela secretaria da fazenda estadual. Usado apenas "
                                    "para emissão de NFC-e (cupom fiscal eletrônico)."));
  // No digits-only keyboard here: the CSC carries letters, which a numeric keyboard could not type.
  lk->addWidget(edtCsc);
  lk->addWidget(Texto(QStringLiteral("CSC ID"), "font-size: 14px; font-weight: bold; color: #374151;", lyCorpoCsc));
  edtCscId = Campo(QStringLiteral("Exemplo: 1"), lyCorpoCsc);
  edtCscId->setToolTip(QStringLiteral("ID do Código de segurança do contribuinte. Gerado pela secretaria da fazenda estadual. "
                                      "Usado apenas para emissão de NFC-e (cupom fiscal eletrônico)."));
  edtCscId->setInputMethodHints(Qt::ImhDigitsOnly);
  // A tap opens the numeric keypad; confirming it blank leaves the field blank, not "0".
  kv::shell::InstalarTecladoNaTela(edtCscId, kv::shell::TTecTypeFormat::ttInteger, QStringLiteral("CSC ID"),
                                   [campo = QPointer<QLineEdit>(edtCscId)] {
                                     // The pointer is guarded because the keypad's callback may
                                     // outlive the field. A typed "0" is blanked as well, while
                                     // "10" stays.
                                     if (campo && campo->text().trimmed() == QStringLiteral("0")) campo->clear();
                                   });
  lk->addWidget(edtCscId);
  lk->addStretch(1);
  Corpo()->addWidget(lyCorpoCsc);

  lyBotoes = new QWidget(Cartao());
  lyBotoes->setFixedHeight(kAlturaBotoes);
  auto* rod = new QHBoxLayout(lyBotoes);
  rod->setContentsMargins(20, 3, 20, 3);
  rod->setSpacing(10);
  btnCancelar = kv::sale::BotaoVenda(QStringLiteral("Cancelar"), QStringLiteral("btnCancelar"), lyBotoes);
  btnCancelar->setToolTip(QStringLiteral("Ao voltar sem preencher as solicitações não sera possível emitir NFC-e"));
  btnConfirmar = kv::sale::BotaoVenda(QStringLiteral("Salvar"), QStringLiteral("btnPrimario"), lyBotoes);
  // The bar's 50 px less its 3 px margins above and below leaves 44 for the buttons.
  for (auto* b : {btnCancelar, btnConfirmar}) b->setFixedHeight(kAlturaBotoes - 6);
  rod->addWidget(btnCancelar);
  rod->addWidget(btnConfirmar);
  Corpo()->addWidget(lyBotoes);

  // The import needs the password, so the upload area opens with the first character typed and
  // shuts again when the field is emptied.
  connect(edtSenhaCertificado, &QLineEdit::textChanged, this, [this](const QString& t) {
    const bool ok = !t.isEmpty();
    rcBuscaCertificado->setEnabled(ok);
    rcBuscaCertificado->setCursor(ok ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    rcBuscaCertificado->setToolTip(ok ? QStringLiteral("Clique para informar o certificado.")
                                      : QStringLiteral("Primeiro informe a senha do certificado."));
  });
  connect(rcExibirSenha, &QToolButton::clicked, this, [this] {
    const bool mostrar = rcExibirSenha->property("estado").toInt() == 0;
    edtSenhaCertificado->setEchoMode(mostrar ? QLineEdit::Normal : QLineEdit::Password);
    kv::shell::CarregarIconeSvg(rcExibirSenha, mostrar ? QStringLiteral("ico-not-see-password-black.svg")
                                                       : QStringLiteral("ico-see-password-black.svg"));
    rcExibirSenha->setProperty("estado", mostrar ? 1 : 0);
  });
  connect(rcBuscaCertificado, &QPushButton::clicked, this, [this] { rcBuscaCertificadoClick(); });
  // Enter walks from the CSC to its id and then to the Salvar button; it moves the focus and saves
  // nothing by itself.
  connect(edtCsc, &QLineEdit::returnPressed, this, [this] { edtCscId->setFocus(); });
  connect(edtCscId, &QLineEdit::returnPressed, this, [this] { btnConfirmar->setFocus(); });
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // F1 answers while the focus is on this overlay or one of its children, so the window behind
  // keeps its own F1.
  f1->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f1, &QShortcut::activated, this, [this] {
    if (EtapaCsc()) btnConfirmarClick();
  });
  // The base class's cancel hook takes the same path as the button, so both close in the same way.
  AoCancelar = [this] {
    if (!FOcupado) btnCancelarClick();
  };
  // Hidden explicitly, so that EtapaCertificado and EtapaCsc both answer false until Configurar
  // shows a step.
  lyCorpoCertificado->hide();
  lyCorpoCsc->hide();
}

// The step tests use isHidden rather than isVisible: it reports the step's own flag, which is
// already right while the overlay itself is not on screen yet, as when Configurar calls MostrarCsc
// before Mostrar.
bool TFrmCertificadoCscConfigurar::EtapaCertificado() const { return !lyCorpoCertificado->isHidden(); }
bool TFrmCertificadoCscConfigurar::EtapaCsc() const { return !lyCorpoCsc->isHidden(); }

// Closes the overlay and tells the owner. The flag is set before the close begins and is not reset
// here, so a second call does nothing and Fechada answers true even before OnClose has run.
void TFrmCertificadoCscConfigurar::Notificar() {
  if (FNotificado) return;
  FNotificado = true;
  // The callback may run after the overlay has been destroyed, hence the guarded pointer.
  QPointer<TFrmCertificadoCscConfigurar> self(this);
  FecharDepois([self] {
    if (self && self->OnClose) self->OnClose(self);
  });
}

// Sizes the card to 482 by 523 (473 for the step plus 50 for the bar). Salvar is hidden because a
// successful import completes this step without it.
void TFrmCertificadoCscConfigurar::MostrarCertificado() {
  lyCorpoCsc->hide();
  lyCorpoCertificado->show();
  Cartao()->setFixedSize(kLarguraCertificado, kAlturaCertificado + kAlturaBotoes);
  btnConfirmar->hide();
  // Set by hand because textChanged does not fire for a field that starts out empty.
  rcBuscaCertificado->setEnabled(false);
  rcBuscaCertificado->setCursor(Qt::ForbiddenCursor);
  rcBuscaCertificado->setToolTip(QStringLiteral("Primeiro informe a senha do certificado."));
  edtSenhaCertificado->setFocus();
}

void TFrmCertificadoCscConfigurar::MostrarCsc() {
  // After the certificate step the card keeps its width and takes the CSC step's height.
  const int largura = lyCorpoCertificado->isHidden() ? kLarguraCsc : Cartao()->width();
  // Has to come after the width is worked out, which asks whether the certificate step is still
  // showing. Hidden earlier, the card would jump from 482 to 517 px between the steps.
  lyCorpoCertificado->hide();
  lyCorpoCsc->show();
  btnConfirmar->show();
  Cartao()->setFixedSize(largura, kAlturaCsc + kAlturaBotoes);
  edtCsc->setFocus();
}

// Entry point, called once OnClose is set, since it may close at once. Each missing item raises
// its flag. With the certificate stored and no CSC, for example, the flags end as false and true,
// and the CSC step opens alone at 517 px.
void TFrmCertificadoCscConfigurar::Configurar() {
  const auto& gerais = kv::core::Empresa().AtalhosGerais();
  btnCancelar->setText(kv::sale::ComAtalho(QStringLiteral("Cancelar"), gerais.AtalhoVoltar));
  btnConfirmar->setText(kv::sale::ComAtalho(QStringLiteral("Salvar"), gerais.AtalhoCadastrar));
  ConfigurarCertificado = ConfigurarCsc = false;
  const std::string empresa = kv::core::Empresa().DadosEmpresa().Idpk;
  try {
    const TConfiguracaoFiscalEmpresa cfg = LerConfiguracaoFiscal(empresa);
    ConfigurarCertificado = !cfg.certificado;
    if (cfg.certificado) {
      kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c.CertificadoDigitalPreenchido = true; });
      // An optional hook: with none registered, the stored certificate is merely marked as
      // present.
      if (OperacoesNfce().PreencherCertificadoDigital) OperacoesNfce().PreencherCertificadoDigital(empresa);
    }
    ConfigurarCsc = !cfg.csc;
    if (cfg.csc) {
      kv::core::Empresa().AlterarConfiguracoes([](kv::core::TConfiguracoes& c) { c.CertificadoCscPreenchido = true; });
      if (auto* c = Componente()) {
        // Held over both setters, so that no other holder of this lock finds the new id beside the
        // old code.
        TTravaComponente trava;
        c->Configuracoes().Geral().SetIdCSC(RegraIdCsc(cfg.cscId));
        c->Configuracoes().Geral().SetCSC(cfg.cscTexto);
      }
    }
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "Configurar", kUnidadeFrmCertificadoCscConfigurar);
  }
  // The certificate goes first. When both are missing ConfigurarCsc stays true, and the import's
  // completion uses it to open the second step.
  if (ConfigurarCertificado) MostrarCertificado();
  else if (ConfigurarCsc) MostrarCsc();
  else {
    // Nothing is missing: the owner is told and Mostrar is not reached.
    Notificar();
    return;
  }
  Mostrar();
}

// Asks for the file, then imports it on a worker under a waiting notice. The enabled test repeats
// the button's own state because this method is public and can be called without a click.
void TFrmCertificadoCscConfigurar::rcBuscaCertificadoClick() {
  if (FOcupado || !rcBuscaCertificado->isEnabled()) return;
  const QString escolhido = EscolherArquivo() ? EscolherArquivo()(this) : QString();
  if (escolhido.isEmpty()) {
    kv::core::ExibirToast("Nenhum arquivo foi selecionado.", "erro", "TopCentro", 3);
    return;
  }
  // Password, company data and component pointer are taken here, before the worker starts, so that
  // it touches no widget.
  const std::string senha = edtSenhaCertificado->text().toStdString();
  const auto dados = kv::core::Empresa().DadosEmpresa();
  auto* comp = Componente();
  // Set only after a file was chosen: a cancelled dialog returns above and must not leave the
  // screen locked.
  FOcupado = true;
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ExibirAguardando(QStringLiteral("Consultando informações do certificado..."));
  // Shared by the worker and its completion, so the result outlives this call and, if need be, the
  // overlay.
  auto r = std::make_shared<TImportacaoCertificado>();
  QPointer<TFrmCertificadoCscConfigurar> self(this);
  const std::string arquivo = escolhido.toStdString();
  kv::shell::Anonymous(
      [=] {
        try {
          // The import holds the component's lock from start to end; anything else that takes it
          // waits until then.
          TTravaComponente trava;
          *r = ImportarCertificado(arquivo, senha, dados.Idpk, dados.Cnpj, comp);
        } catch (const std::exception& e) {
          // An exception becomes an ordinary failed result, so the completion has a single failure
          // path and still frees the screen.
          kv::core::DM().RegistrarExcecao(e, "SalvarCertificado", kUnidadeFrmCertificadoCscConfigurar);
          r->ok = false;
          r->erro = std::string("Erro ao importar o certificado: ") + e.what();
        }
      },
      [self, r] {
        // The waiting notice belongs to the main window, so it is closed before the test on self;
        // otherwise it would stay up if the overlay was destroyed during the import. The copy
        // warning is likewise shown either way.
        if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharAguardando();
        if (!r->falhaCopia.empty()) kv::core::ExibirToast(r->falhaCopia, "aviso", "TopCentro", 5);
        if (!self) return;
        self->FOcupado = false;
        // A failed import stays on this step with the password still typed, ready for another try.
        if (!r->ok) {
          self->CaminhoCertificado.clear();
          kv::core::ExibirToast(r->erro, "aviso", "TopCentro", 5);
          return;
        }
        self->CaminhoCertificado = r->caminho;
        self->ConfigurarCertificado = false;
        kv::core::ExibirToast(TextoDadosCertificado(r->dados), "sucesso", "TopCentro", 5);
        // The CSC step follows only if Configurar found it missing.
        if (self->ConfigurarCsc) self->MostrarCsc();
        else self->Notificar();
      });
}

// Saves the CSC. The step test is needed because the method is public and Salvar belongs to the
// second step alone. A blank field or an exception leaves the step open with the text as typed.
void TFrmCertificadoCscConfigurar::btnConfirmarClick() {
  if (FOcupado || !EtapaCsc()) return;
  try {
    TTravaComponente trava;
    if (!SalvarCsc(kv::core::Empresa().DadosEmpresa().Idpk, edtCsc->text().toStdString(), edtCscId->text().toStdString(),
                   Componente())) {
      kv::core::ExibirToast("Favor informar todos dados solicitados!", "aviso", "TopCentro", 3);
      return;
    }
  } catch (const std::exception& e) {
    kv::core::ExibirToast(std::string("Não foi possível salvar o CSC.\r\n") + kv::core::MensagemOperador(e), "erro", "TopCentro", 5);
    return;
  }
  // Reached only after a successful save, so an owner reading the flag in OnClose can tell a saved
  // CSC from a cancelled step, where it is still true.
  ConfigurarCsc = false;
  Notificar();
}

// Ignored during an import, whose completion will decide the next step, and when ComponentClick
// answers false.
void TFrmCertificadoCscConfigurar::btnCancelarClick() {
  if (FOcupado || !kv::shell::ComponentClick(btnCancelar, 100)) return;
  Notificar();
}

}  // namespace kv::nfce
