#include "fiscal/nfce/screens/frm_nfce_emissao.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/avisos.h"
#include "core/classe_empresa.h"
#include "core/conectividade.h"
#include "core/dm.h"
#include "core/mensagens_erro.h"
#include "fiscal/component/KrvNFe.h"
#include "fiscal/nfce/screens/registro_nfce.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/icons.h"
#include "shell/worker.h"
#include "shell/screens/util_telas.h"

namespace kv::nfce {

namespace {

const QColor kLaranja(0xF5, 0x9E, 0x0B);
const QColor kVerde(0x23, 0x86, 0x36);
const QColor kVermelho(0xDC, 0x26, 0x26);

QPushButton* Botao(const QString& texto, const char* estilo, QWidget* pai) {
  auto* b = kv::sale::BotaoVenda(texto, QString::fromLatin1(estilo), pai);
  b->setMinimumHeight(48);
  return b;
}

}  // namespace

TFrmNfceEmissao::TFrmNfceEmissao(QWidget* anchor) : TSobreposicaoVenda(anchor, kLarguraCartao) {
  setObjectName(QStringLiteral("frmNfceEmissao"));
  Corpo()->setSpacing(10);

  rcHomologacao = new QFrame(Cartao());
  rcHomologacao->setObjectName(QStringLiteral("rcHomologacao"));
  rcHomologacao->setStyleSheet(QStringLiteral(
      "#rcHomologacao { background: rgba(255, 196, 9, 50); border: 1px solid #DAA520; border-radius: 5px; }"));
  auto* lh = new QVBoxLayout(rcHomologacao);
  lh->setContentsMargins(12, 6, 12, 6);
  lh->setSpacing(0);
  auto* h1 = new QLabel(QStringLiteral("Ambiente de Homologação"), rcHomologacao);
  h1->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: #8A6100;"));
  auto* h2 = new QLabel(QStringLiteral("Documento sem valor fiscal."), rcHomologacao);
  h2->setStyleSheet(QStringLiteral("font-size: 13px; color: #8A6100;"));
  for (auto* l : {h1, h2}) {
    l->setAlignment(Qt::AlignCenter);
    lh->addWidget(l);
  }
  Corpo()->addWidget(rcHomologacao);

  svgIcone = new QLabel(Cartao());
  svgIcone->setAlignment(Qt::AlignCenter);
  svgIcone->setFixedHeight(84);
  Corpo()->addWidget(svgIcone);

  txtMensagemEmissao = new QLabel(QStringLiteral("Efetuando a emissão na receita!"), Cartao());
  txtMensagemEmissao->setObjectName(QStringLiteral("txtMensagemEmissao"));
  txtMensagemEmissao->setAlignment(Qt::AlignCenter);
  txtMensagemEmissao->setWordWrap(true);
  txtMensagemEmissao->setStyleSheet(QStringLiteral("font-size: 24pt; font-weight: bold; color: #1F2937;"));
  Corpo()->addWidget(txtMensagemEmissao);

  skAiLoading = new kv::shell::TSpinner(Cartao(), 140);
  Corpo()->addWidget(skAiLoading, 0, Qt::AlignHCenter);

  lyErro = new QScrollArea(Cartao());
  lyErro->setWidgetResizable(true);
  lyErro->setFrameShape(QFrame::NoFrame);
  lyErro->setMinimumHeight(120);
  lyErro->setMaximumHeight(300);
  txtMensagemErro = new QLabel(lyErro);
  txtMensagemErro->setObjectName(QStringLiteral("txtMensagemErro"));
  txtMensagemErro->setWordWrap(true);
  txtMensagemErro->setTextInteractionFlags(Qt::TextSelectableByMouse);
  txtMensagemErro->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  txtMensagemErro->setStyleSheet(QStringLiteral("font-size: 18pt; color: #374151; padding: 4px;"));
  lyErro->setWidget(txtMensagemErro);
  lyErro->hide();
  Corpo()->addWidget(lyErro);

  // The footer: one row, 50 high; at most three of its buttons show at a time.
  lyRodape = new QWidget(Cartao());
  lyRodape->setFixedHeight(50);
  auto* rod = new QHBoxLayout(lyRodape);
  rod->setContentsMargins(0, 0, 0, 0);
  rod->setSpacing(10);
  btnEmitirNovamente = Botao(QStringLiteral("Tentar emitir novamente"), "btnPrimario", lyRodape);
  btnEmitirProxNumero = Botao(QStringLiteral("Emitir com próximo número"), "btnPrimario", lyRodape);
  btnAjustarNfce = Botao(QStringLiteral("Ajustar NFC-e"), "btnSecundario", lyRodape);
  btnFinalizarVenda = Botao(QStringLiteral("Finalizar e corrigir depois"), "btnSecundario", lyRodape);
  btnVoltar = Botao(QStringLiteral("Voltar"), "btnVoltar", lyRodape);
  for (auto* b : {btnEmitirNovamente, btnEmitirProxNumero, btnAjustarNfce, btnFinalizarVenda, btnVoltar})
    rod->addWidget(b, 1);
  btnEmitirProxNumero->hide();
  btnVoltar->hide();
  lyRodape->hide();
  Corpo()->addWidget(lyRodape);

  connect(btnEmitirNovamente, &QPushButton::clicked, this, [this] { btnEmitirNovamenteClick(); });
  connect(btnEmitirProxNumero, &QPushButton::clicked, this, [this] { btnEmitirProxNumeroClick(); });
  connect(btnAjustarNfce, &QPushButton::clicked, this, [this] { btnAjustarNfceClick(); });
  connect(btnFinalizarVenda, &QPushButton::clicked, this, [this] { btnFinalizarVendaClick(); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { btnVoltarClick(); });
  Tecla(Qt::Key_F3, btnEmitirNovamente, &TFrmNfceEmissao::btnEmitirNovamenteClick);
  Tecla(Qt::Key_F5, btnAjustarNfce, &TFrmNfceEmissao::btnAjustarNfceClick);
  Tecla(Qt::Key_F1, btnFinalizarVenda, &TFrmNfceEmissao::btnFinalizarVendaClick);
  // Esc works only where "Voltar" is offered; elsewhere (a waiting state included) it is swallowed.
  AoCancelar = [this] {
    if (!FOcupado && btnVoltar->isVisible()) btnVoltarClick();
  };
}

TFrmNfceEmissao::~TFrmNfceEmissao() = default;

void TFrmNfceEmissao::Tecla(int tecla, QPushButton* botao, void (TFrmNfceEmissao::*acao)()) {
  auto* s = new QShortcut(QKeySequence(tecla), this);
  s->setContext(Qt::WidgetWithChildrenShortcut);
  atalhos_.push_back(s);
  connect(s, &QShortcut::activated, this, [this, botao, acao] {
    if (!FOcupado && botao->isVisible() && botao->isEnabled()) (this->*acao)();
  });
}

bool TFrmNfceEmissao::Guardar(QPushButton* b) {
  if (FOcupado || !b->isEnabled()) return false;
  return kv::shell::ComponentClick(b, 100);
}

QString TFrmNfceEmissao::TextoEstado() const { return txtMensagemEmissao->text(); }
QString TFrmNfceEmissao::TextoErro() const { return lyErro->isVisible() ? txtMensagemErro->text() : QString(); }
bool TFrmNfceEmissao::HomologacaoVisivel() const { return !rcHomologacao->isHidden(); }

void TFrmNfceEmissao::Iniciar(bool recebimento) {
  (void)recebimento;
  FEmpresaIdpk = kv::core::Empresa().DadosEmpresa().Idpk;
  const auto& atalhos = kv::core::Empresa().AtalhosVenda();
  btnAjustarNfce->setText(kv::sale::ComAtalho(QStringLiteral("Ajustar NFC-e"), atalhos.AtalhoAjustarNfce));
  btnFinalizarVenda->setText(
      kv::sale::ComAtalho(QStringLiteral("Finalizar e corrigir depois"), atalhos.AtalhoFinalizarVendaComNfcePendente));
  btnEmitirNovamente->setText(
      kv::sale::ComAtalho(QStringLiteral("Tentar emitir novamente"), atalhos.AtalhoTentarEmitirNovamente));
  btnVoltar->setText(kv::sale::ComAtalho(QStringLiteral("Voltar"), kv::core::Empresa().AtalhosGerais().AtalhoVoltar));
  auto* comp = OperacoesNfce().Componente ? OperacoesNfce().Componente() : nullptr;
  const bool homologacao = comp ? comp->Configuracoes().WebServices().Ambiente == kv::fiscal::taHomologacao
                                : kv::core::Empresa().DadosEmpresa().AmbienteFiscal == 2;
  rcHomologacao->setVisible(homologacao);
  // A retry starts with the status query ("Consultando NFC-e..."); when the note then goes to the
  // authority again the panel says so (state 4), as it does for a first send.
  QPointer<TFrmNfceEmissao> self(this);
  if (emissao_)
    emissao_->AoEnviar = [self] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self] {
            if (self && self->FOcupado) self->ControlePainelEmissao(true, 4, QString(), 1);
          },
          Qt::QueuedConnection);
    };
  Mostrar();
  setFocus();
}

void TFrmNfceEmissao::EfetuarNfce(const QString& vendaIdpk, const QString& nfceIdpk, bool emitirExistente) {
  emissao_ = std::make_shared<TEmissaoNfce>(vendaIdpk.toStdString(), nfceIdpk.toStdString(), false);
  Iniciar(false);
  const std::string empresa = FEmpresaIdpk;
  if (emitirExistente && !nfceIdpk.isEmpty())
    Rodar([empresa](TEmissaoNfce& e) {
      TResultadoEmissao r = e.EmitirExistente(empresa);
      return r;
    }, 4);
  else
    Rodar([empresa](TEmissaoNfce& e) { return e.Emitir(empresa); }, 4);
}

void TFrmNfceEmissao::EfetuarNfceRecebimento(const QString& nfceIdpk, const QString& tipoIntegracao,
                                             const QString& tipoCobranca, const QString& cobrancaIdpk,
                                             const QString& formaPgtoIdpk, const QString& contaIdpk,
                                             double valorRecebido, bool emitirExistente) {
  try {
    emissao_ = std::make_shared<TEmissaoNfce>("", nfceIdpk.toStdString(), true);
    Iniciar(true);
    const std::string empresa = FEmpresaIdpk;
    if (emitirExistente && !nfceIdpk.isEmpty()) {
      Rodar([empresa](TEmissaoNfce& e) { return e.EmitirExistente(empresa); }, 4);
      return;
    }
    const std::string ti = tipoIntegracao.toStdString(), tc = tipoCobranca.toStdString(),
                      co = cobrancaIdpk.toStdString(), fp = formaPgtoIdpk.toStdString(), ct = contaIdpk.toStdString();
    Rodar([=](TEmissaoNfce& e) { return e.EmitirRecebimento(empresa, ti, tc, co, fp, ct, valorRecebido); }, 4);
  } catch (const std::exception& e) {
    // The run never started: nothing will end the wait, so the panel offers only "Voltar" (state 5
    // with the cause as its error text: without a text the panel would keep its busy animation and no
    // button, and the operator could not leave it).
    Ocupar(false);
    const std::string texto = kv::core::TratarFalha(e, "EfetuarNfceRecebimento", "frame.nfce.emissao");
    kv::core::ExibirToast("Erro ao tentar emitirt NFC-e de recebimento!\r\n\r\n" + texto, "aviso", "TopCentro", 8);
    if (isHidden()) Mostrar();
    ControlePainelEmissao(true, 5, QString::fromStdString(texto), 3);
  }
}

void TFrmNfceEmissao::Ocupar(bool ocupado) {
  FOcupado = ocupado;
  // The correction screen opens inside the panel and has F1, F3 and F5 of its own: the panel's keys
  // must not compete with them (two live shortcuts on one key fire neither).
  for (QShortcut* s : atalhos_) s->setEnabled(!ocupado);
}

void TFrmNfceEmissao::Rodar(std::function<TResultadoEmissao(TEmissaoNfce&)> passo, int mensagemEspera) {
  Ocupar(true);
  ControlePainelEmissao(true, mensagemEspera, QString(), 1);
  auto emissao = emissao_;
  auto resultado = std::make_shared<TResultadoEmissao>();
  QPointer<TFrmNfceEmissao> self(this);
  kv::shell::Anonymous(
      [emissao, passo, resultado] {
        try {
          *resultado = passo(*emissao);
        } catch (const std::exception& e) {
          resultado->erro = kv::core::TratarFalha(e, "EfetuarNfce", "frame.nfce.emissao", "Erro ao enviar a NFC-e:");
        }
        if (!resultado->emitida && resultado->erro.empty()) resultado->erro = "Erro ao enviar a NFC-e.";
      },
      [self, resultado] {
        if (self) self->Concluir(*resultado);
      });
}

void TFrmNfceEmissao::Concluir(const TResultadoEmissao& r) {
  Ocupar(false);
  FUltimo = r;
  if (r.emitida) {
    FEmitida = true;
    ControlePainelEmissao(true, 7, QString(), 2);
    NotificarDono();
    return;
  }
  if (r.falhaInicio) {
    ControlePainelEmissao(true, 5, QString::fromStdString(r.erro), 3);
    return;
  }
  // "NFC-e rejeitada!" only for the authority's refusal: a failure before the send (a certificate that
  // does not open, a build that failed) was never seen by the authority.
  ControlePainelEmissao(true, r.semResposta ? 9 : r.rejeitada ? 6 : r.naoEnviada ? 10 : 11, QString::fromStdString(r.erro), 3);
}

void TFrmNfceEmissao::ControlePainelEmissao(bool exibirPainel, int mensagem, const QString& mensagemErro, int ocorrencia) {
  if (!exibirPainel) return;
  const char* icone = ocorrencia == 2 ? "emissao-sucesso" : ocorrencia == 3 ? "emissao-erro" : "emissao-aguardando";
  const QColor cor = ocorrencia == 2 ? kVerde : ocorrencia == 3 ? kVermelho : kLaranja;
  svgIcone->setPixmap(kv::shell::IconePixmap(QString::fromLatin1(icone), 72, cor, devicePixelRatioF()));
  static const char* const kTextos[] = {"",
                                        "Iniciando geração da NFC-e...",
                                        "Gerando a NFC-e...",
                                        "Gerando o XML",
                                        "Efetuando a emissão na receita!",
                                        "Erro ao iniciar a geração da NFC-e!",
                                        "NFC-e rejeitada!",
                                        "NFC-e emitida com sucesso!",
                                        "Consultando NFC-e...",
                                        // Not "NFC-e rejeitada!" for a send without answer: the note may be
                                        // authorised, and a note called rejected is renumbered and sent again,
                                        // which gives the one sale two authorised NFC-e.
                                        "Sem resposta da SEFAZ!",
                                        "NFC-e não enviada!",
                                        "NFC-e não emitida!"};
  if (mensagem >= 0 && mensagem <= 11) txtMensagemEmissao->setText(QString::fromUtf8(kTextos[mensagem]));

  if (!mensagemErro.isEmpty() && ocorrencia == 3) {
    lyRodape->show();
    btnFinalizarVenda->show();
    btnAjustarNfce->show();
    btnEmitirNovamente->show();
    btnEmitirProxNumero->hide();
    btnVoltar->hide();
    // The duplicate's kind comes from the authority's status; the text only when no status came.
    const bool duplicidade = FUltimo.duplicidade || mensagemErro.contains(QStringLiteral("Duplicidade de NF-e"));
    const bool diferenca = FUltimo.duplicidadeComDiferenca ||
                           (duplicidade && mensagemErro.contains(QStringLiteral("diferença")));
    if (duplicidade) btnAjustarNfce->hide();
    if (diferenca) {
      btnEmitirProxNumero->show();
      btnEmitirNovamente->hide();
    }
    if (mensagem == 5) {
      btnAjustarNfce->hide();
      btnEmitirProxNumero->hide();
      btnEmitirNovamente->hide();
      btnFinalizarVenda->hide();
      btnVoltar->show();
      rcHomologacao->setVisible(kv::core::Empresa().DadosEmpresa().AmbienteFiscal == 2);
    }
    AjustarLarguraRodape();
    txtMensagemErro->setText(mensagemErro);
    lyErro->show();
    skAiLoading->setRunning(false);
    skAiLoading->hide();
  } else if (ocorrencia == 2) {
    skAiLoading->setRunning(false);
    skAiLoading->hide();
    lyRodape->hide();
    lyErro->hide();
  } else {
    lyRodape->hide();
    lyErro->hide();
    skAiLoading->show();
    skAiLoading->setRunning(true);
  }
  AjustarAlturaCartao(ocorrencia, !mensagemErro.isEmpty() && ocorrencia == 3);
}

void TFrmNfceEmissao::AjustarAlturaCartao(int ocorrencia, bool erro) {
  // The card is as high as its parts, the homologation banner counted also when hidden.
  Cartao()->ensurePolished();
  const QMargins m = Corpo()->contentsMargins();
  const int largura = Cartao()->width() - m.left() - m.right();
  const int espaco = Corpo()->spacing();
  int altura = m.top() + m.bottom() + rcHomologacao->sizeHint().height() + espaco + svgIcone->height() + espaco +
               txtMensagemEmissao->heightForWidth(largura);
  if (erro) {
    // The error text's own height, up to what the window leaves beside the card's other parts: only a
    // text longer than that scrolls, and the buttons stay on the screen.
    txtMensagemErro->ensurePolished();
    const int texto = txtMensagemErro->heightForWidth(largura) + 5;
    const int outros = altura + espaco + espaco + lyRodape->height();
    const int janela = parentWidget() ? parentWidget()->height() - 16 : outros + 300;
    lyErro->setMinimumHeight(0);
    lyErro->setMaximumHeight(QWIDGETSIZE_MAX);
    lyErro->setFixedHeight(std::min(texto, std::max(120, janela - outros)));
    altura += espaco + lyErro->height() + espaco + lyRodape->height();
  } else if (ocorrencia == 2) {
    altura += 10;
  } else {
    altura += espaco + skAiLoading->height() + 10;  // the busy animation has a fixed size and no size hint
  }
  Cartao()->setFixedHeight(altura);
}

void TFrmNfceEmissao::AjustarLarguraRodape() {
  // Every shown button keeps its whole caption (with its key): the card widens past its design width
  // when the captions need it, and never beyond the window.
  int largura = 0, botoes = 0;
  for (QPushButton* b : {btnEmitirNovamente, btnEmitirProxNumero, btnAjustarNfce, btnFinalizarVenda, btnVoltar}) {
    b->ensurePolished();  // the style sheet's font and padding count in its size
    b->setMinimumWidth(b->sizeHint().width());
    if (!b->isHidden()) {
      largura += b->sizeHint().width();
      ++botoes;
    }
  }
  const QMargins m = Corpo()->contentsMargins();
  largura += m.left() + m.right() + (botoes > 1 ? (botoes - 1) * lyRodape->layout()->spacing() : 0);
  const int janela = parentWidget() ? parentWidget()->width() - 16 : largura;
  Cartao()->setFixedWidth(std::clamp(largura, kLarguraCartao, std::max(kLarguraCartao, janela)));
}

void TFrmNfceEmissao::NotificarDono() {
  if (FNotificado) return;
  FNotificado = true;
  QPointer<TFrmNfceEmissao> self(this);
  QTimer::singleShot(50, this, [self] {
    if (self && self->OnClose) self->OnClose(self);
  });
}

void TFrmNfceEmissao::btnEmitirNovamenteClick() {
  if (!Guardar(btnEmitirNovamente)) return;
  if (!kv::core::TemInternet(true)) return;
  const std::string empresa = FEmpresaIdpk;
  Rodar([empresa](TEmissaoNfce& e) { return e.TentarNovamente(empresa); }, 8);
}

void TFrmNfceEmissao::btnEmitirProxNumeroClick() {
  if (!Guardar(btnEmitirProxNumero)) return;
  if (!emissao_) return;
  // The number is given here, on the main thread; only the build and send go to the worker.
  if (const std::string erro = emissao_->DarProximoNumero(); !erro.empty()) {
    TResultadoEmissao r;
    r.erro = erro;
    Concluir(r);
    return;
  }
  const std::string empresa = FEmpresaIdpk;
  Rodar([empresa](TEmissaoNfce& e) { return e.EnviarComProximoNumero(empresa); }, 4);
}

void TFrmNfceEmissao::btnAjustarNfceClick() {
  if (!Guardar(btnAjustarNfce)) return;
  if (NfceIdpk().isEmpty()) {
    kv::core::ExibirToast("Não é possível ajustar pois a NFC-e nem chegou ser gerada!", "aviso", "TopCentro", 5);
    return;
  }
  Cartao()->setEnabled(false);
  Ocupar(true);
  QPointer<TFrmNfceEmissao> self(this);
  // Beside the panel in the window's overlay layer, not inside it: the correction screen's own keys
  // (Esc, F1, F3, F5) must reach it without passing through the panel.
  QWidget* camada = parentWidget() ? parentWidget() : this;
  auto* tela = AbrirAjusteNfce(camada, NfceIdpk(), [self](bool emitir) {
    if (!self) return;
    self->Ocupar(false);
    self->Cartao()->setEnabled(true);
    self->setFocus();  // the panel's keys work again at once
    if (emitir) {
      const std::string empresa = self->FEmpresaIdpk;
      // A corrected NFC-e is a new document: it is built again from the stored rows.
      self->Rodar([empresa](TEmissaoNfce& e) { return e.EmitirCorrigida(empresa); }, 4);
    }
  });
  if (!tela) {
    Ocupar(false);
    Cartao()->setEnabled(true);
    return;
  }
}

void TFrmNfceEmissao::btnFinalizarVendaClick() {
  if (!Guardar(btnFinalizarVenda)) return;
  try {
    if (emissao_) emissao_->AtualizarStatusTipoVenda();
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "btnFinalizarVendaTap", "frame.nfce.emissao");
  }
  NotificarDono();
}

void TFrmNfceEmissao::btnVoltarClick() {
  if (!Guardar(btnVoltar)) return;
  NotificarDono();
}

}  // namespace kv::nfce
