/*
 * Lists the cash accounts or the card machines with one switch each, and stores the choice as soon
 * as a switch is tapped. SelecionarContaPadrao fixes the kind and Listar builds the rows, keeping
 * the switches and the loaded records in the same order, so that a row index is all Alternar
 * needs. For a card machine switched on, Alternar goes further: it hands the machine to the
 * configuration, signs it in on a worker and lists again when that ends. The callbacks are
 * optional, and the ones for the configuration must be set before the first tap to have an effect.
 */
#include "sale/screens/frm_conta_padrao_configurar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "core/tag_manipulador.h"
#include "sale/screens/campos_pagamento.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeFrmContaPadraoConfigurar = "frame.conta.padrao.configurar";

// Word wrap lets the long instruction texts break inside the 560-wide card instead of widening it.
QLabel* RotuloLongo(const QString& t, const char* objeto, QWidget* p) {
  QLabel* l = Rotulo(t, objeto, p);
  l->setWordWrap(true);
  return l;
}

}  // namespace

TFrmContaPadraoConfigurar::TFrmContaPadraoConfigurar(ContextoVenda& ctx, const kv::core::TAtalhosGerais& gerais,
                                                     QWidget* anchor)
    : TSobreposicaoVenda(anchor, 560), ctx_(ctx), contas_(ctx) {
  setObjectName(QStringLiteral("FrmContaPadraoConfigurar"));
  txtInstrucao = RotuloLongo(QString(), "tituloSobreposicao", Cartao());
  txtTitulo = RotuloLongo(QString(), "textoSecundario", Cartao());
  txtQtdeContas = Rotulo(QString(), "rotuloCampoVenda", Cartao());
  Corpo()->addWidget(txtInstrucao);
  Corpo()->addWidget(txtTitulo);
  Corpo()->addWidget(txtQtdeContas);
  auto* rolagem = new QScrollArea(Cartao());
  rolagem->setObjectName(QStringLiteral("rolagemContaPadrao"));
  rolagem->setWidgetResizable(true);
  // The list keeps this height however many rows it has; longer ones scroll, and the back button
  // below stays in place.
  rolagem->setFixedHeight(280);
  auto* conteudo = new QWidget(rolagem);
  FLista = new QVBoxLayout(conteudo);
  FLista->setContentsMargins(0, 0, 0, 0);
  FLista->setSpacing(0);
  // The stretch stays the last item of the layout and takes the spare height, so that a few rows
  // sit together at the top.
  FLista->addStretch();
  conteudo->setObjectName(QStringLiteral("conteudoListaPagamento"));
  rolagem->setWidget(conteudo);
  rolagem->viewport()->setAutoFillBackground(false);
  Corpo()->addWidget(rolagem);
  auto* voltar = BotaoVenda(ComAtalho(QStringLiteral("Voltar"), gerais.AtalhoCadastrar), QStringLiteral("btnCancelar"), Cartao());
  Corpo()->addWidget(voltar);
  connect(voltar, &QPushButton::clicked, this, [this, voltar] {
    if (kv::shell::ComponentClick(voltar, 100)) btnVoltarClick();
  });
  // The key is the one the caption names; none when the shortcut is blank.
  const QKeySequence tecla(QString::fromStdString(gerais.AtalhoCadastrar).trimmed());
  if (!tecla.isEmpty()) {
    auto* atalho = new QShortcut(tecla, this);
    // The key acts only while the overlay or one of its children has the focus, so it does not
    // answer for the screen underneath.
    atalho->setContext(Qt::WidgetWithChildrenShortcut);
    connect(atalho, &QShortcut::activated, this, [this] { btnVoltarClick(); });
  }
  // The base class's cancel action takes the same exit as the button and the shortcut.
  AoCancelar = [this] { btnVoltarClick(); };
}

QString TFrmContaPadraoConfigurar::Titulo() const { return txtTitulo->text(); }
QString TFrmContaPadraoConfigurar::Quantidade() const { return txtQtdeContas->text(); }

void TFrmContaPadraoConfigurar::SelecionarContaPadrao(const QString& tipo) {
  // Stored before Listar, which reads it to choose the source. Any value other than "caixa" lists
  // the card machines.
  FTipo = tipo;
  Mostrar();
  // The shortcut's context needs the focus inside the overlay.
  setFocus();
  Listar();
}

void TFrmContaPadraoConfigurar::Listar() {
  for (auto* c : FChaves) {
    // The switch's parent is the card and the card's parent is the margin widget, the one held by
    // the layout. Deleting it takes the whole row along, so a change in this nesting must be
    // followed here.
    QWidget* margem = c->parentWidget()->parentWidget();
    FLista->removeWidget(margem);
    delete margem;
  }
  // The pointers dangle once their rows are deleted. Clearing them before the queries also means
  // that a failed listing leaves no switch for Alternar to act on.
  FChaves.clear();
  const bool caixa = FTipo == QLatin1String("caixa");
  try {
    QString padrao;
    std::vector<QString> linhas;  // descriptions
    if (caixa) {
      txtInstrucao->setText(QStringLiteral("Ative uma conta caixa!"));
      txtTitulo->setText(QStringLiteral("É necessário ativar uma \"conta caixa\" padrão para movimentar o financeiro."));
      FContas = contas_.ContasCaixa();
      padrao = contas_.ContaCaixaPadrao();
      txtQtdeContas->setText(QString::number(FContas.size()) + QStringLiteral(" Conta(s) encontrada(s)"));
      // Entry i of linhas describes entry i of FContas, and likewise for FMaquininhas below; the
      // row loop depends on this shared order.
      for (const auto& c : FContas) linhas.push_back(c.Descricao);
    } else {
      txtInstrucao->setText(QStringLiteral("Ative uma maquinha POS!"));
      txtTitulo->setText(QStringLiteral("É necessário ativar uma maquininha POS padrão para gerar cobranças no cartão."));
      FMaquininhas = contas_.Maquininhas();
      padrao = contas_.MaquininhaPadrao();
      txtQtdeContas->setText(QString::number(FMaquininhas.size()) + QStringLiteral(" Maquininha(s) encontrada(s)"));
      for (const auto& m : FMaquininhas) linhas.push_back(m.Descricao);
    }
    for (size_t i = 0; i < linhas.size(); ++i) {
      // The card's outer margins: 2 all round for a cash account, 5 at top, left and right for a machine.
      auto* margem = new QWidget(FLista->parentWidget());
      auto* lm = new QVBoxLayout(margem);
      if (caixa)
        lm->setContentsMargins(2, 2, 2, 2);
      else
        lm->setContentsMargins(5, 5, 5, 0);
      auto* cartao = new QFrame(margem);
      lm->addWidget(cartao);
      cartao->setObjectName(QStringLiteral("cardContaPadrao"));
      auto* l = new QHBoxLayout(cartao);
      l->setContentsMargins(12, 6, 12, 6);
      auto* textos = new QVBoxLayout;
      textos->addWidget(Rotulo(linhas[i], "textoDestaque", cartao));
      if (!caixa) MontarDadosPos(cartao, textos, FMaquininhas[i]);
      l->addLayout(textos, 1);
      const QString id = caixa ? FContas[i].Idpk : FMaquininhas[i].Idpk;
      // An empty stored default means none is chosen, so no row is marked, not even one whose own
      // id is empty.
      const bool ativo = !padrao.isEmpty() && id == padrao;
      auto* chave = new QCheckBox(ativo ? QStringLiteral("Habilitado") : QStringLiteral("Desabilitado"), cartao);
      chave->setObjectName(QStringLiteral("SwContaAtivada"));
      chave->setChecked(ativo);
      chave->setCursor(Qt::PointingHandCursor);
      // The only cash account, already the default, cannot be switched off here.
      if (caixa && ativo && linhas.size() == 1) chave->setEnabled(false);
      l->addWidget(chave);
      const int indice = static_cast<int>(i);
      // QCheckBox emits clicked for a user's click but not for setChecked, so putting a switch
      // back from code does not enter Alternar again.
      connect(chave, &QCheckBox::clicked, this, [this, indice](bool marcado) { Alternar(indice, marcado); });
      // Inserting at count - 1 puts the row just before the stretch: with two rows and the stretch
      // the count is 3, and the new row goes in at index 2, after both.
      FLista->insertWidget(FLista->count() - 1, margem);
      FChaves.push_back(chave);
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, caixa ? "ListarContasCaixa" : "ListarMaquininhasPos", kUnidadeFrmContaPadraoConfigurar);
  }
}

void TFrmContaPadraoConfigurar::Alternar(int i, bool ativar) {
  // Checking against FChaves also covers the record lists: a switch is added only after its record
  // was read, so there are never more switches than records of the current kind.
  if (i < 0 || i >= static_cast<int>(FChaves.size())) return;
  QCheckBox* chave = FChaves[i];
  const bool caixa = FTipo == QLatin1String("caixa");
  try {
    if (caixa) {
      // One id is stored for the whole device, so switching a row on replaces the former default,
      // and an empty id clears it.
      contas_.DefinirContaCaixa(ativar ? FContas[i].Idpk : QString());
    } else {
      contas_.DefinirMaquininha(ativar ? FMaquininhas[i].Idpk : QString());
    }
  } catch (const std::exception& e) {
    // The switch goes back to what is stored (left as tapped, it would show a default that is not
    // kept), and the failure is said in Portuguese, not left to reach the operator as the engine's
    // own message.
    chave->setChecked(!ativar);
    ctx_.Aviso((caixa ? QStringLiteral("Não foi possível salvar a conta caixa padrão.")
                      : ativar ? QStringLiteral("Não foi possível ativar o POS no banco de dados.")
                               : QStringLiteral("Não foi possível destivar o POS no banco de dados.")) +
                   QStringLiteral("\r\n") + QString::fromStdString(core::MensagemOperador(e)),
               "erro", 5);
    ctx_.Registrar(e, caixa ? (ativar ? "AtivarContaCaixaTap1" : "AtivarContaCaixaTap2")
                            : (ativar ? "AtivarPosTap/Ativar" : "AtivarPosTap/Desativar"),
                   kUnidadeFrmContaPadraoConfigurar);
    if (!caixa && LimparMaquininha) LimparMaquininha();  // not marked for sign-in
    return;
  }
  // The labels are those of the listing: a tap stores the switch's state and leaves them.
  if (RecarregarConfiguracoes) RecarregarConfiguracoes();
  // A cash account is finished once stored; the steps below concern the card machine alone.
  if (caixa) return;
  if (!ativar) {
    if (LimparMaquininha) LimparMaquininha();
    return;
  }
  // Runs after the settings are reloaded and before the worker starts, because the sign-in uses
  // the machine that is configured by then.
  if (PreencherMaquininha) PreencherMaquininha(FMaquininhas[i]);
  // The sign-in talks to the card-machine service: a worker does it under the wait overlay, and the
  // list is built again on the main thread when it is over, whatever the answer.
  ExibirAguardandoTela(QStringLiteral("Autenticando POS..."));
  // Shared by both closures: the worker writes the result and the closing step reads it, even
  // after this method has returned. It starts as false, so a sign-in that does not complete counts
  // as failed.
  auto ok = std::make_shared<bool>(false);
  // The worker gets its own copy of the callback and so does not reach into the overlay, which may
  // be gone before the answer comes.
  std::function<bool()> autenticar = AutenticarMaquininha;
  // Held apart from the overlay so that the result can be announced without it; the context must
  // outlive the sign-in.
  ContextoVenda* ctx = &ctx_;
  QPointer<TFrmContaPadraoConfigurar> vivo(this);
  core::TMyThread::Anonymous(
      [autenticar, ok] {
        // With no sign-in callback set, the result is false and the operator is told that the
        // activation failed.
        core::ExecutarComTag("AtivarPosTap", kUnidadeFrmContaPadraoConfigurar, [&] { *ok = autenticar && autenticar(); });
      },
      [vivo, ctx, ok] {
        // The wait overlay is closed and the result announced before the check on the chooser,
        // since both are due even if it was closed meanwhile. Only the new listing needs it alive.
        FecharAguardandoTela();
        ctx->Aviso(*ok ? QStringLiteral("Maquininha ativada") : QStringLiteral("Não foi possível ativar a maquininha"),
                   *ok ? "aplicado" : "erro", 3);
        if (vivo) vivo->Listar();
      });
}

// Adds three lines under the machine's description: the e-mail, the masked password with its eye
// button, and the status.
void TFrmContaPadraoConfigurar::MontarDadosPos(QWidget* cartao, QVBoxLayout* textos, const TMaquininhaOpcao& m) {
  auto* email = Rotulo(m.Email, "textoSecundario", cartao);
  email->setObjectName(QStringLiteral("TxtEmail"));
  textos->addWidget(email);
  auto* senha = new QWidget(cartao);
  auto* hs = new QHBoxLayout(senha);
  hs->setContentsMargins(0, 0, 0, 0);
  auto* edtSenha = new QLineEdit(m.Senha, senha);
  edtSenha->setObjectName(QStringLiteral("EdtSenha"));
  edtSenha->setReadOnly(true);
  edtSenha->setEchoMode(QLineEdit::Password);
  // Read-only and without focus, the field shows the stored password but cannot be edited or
  // reached with Tab.
  edtSenha->setFocusPolicy(Qt::NoFocus);
  auto* olho = new QToolButton(senha);
  olho->setObjectName(QStringLiteral("RcExibirSenha"));
  kv::shell::CarregarIconeSvg(olho, QStringLiteral("ico-not-see-password-black.svg"));
  olho->setProperty("Tag", 0);
  olho->setFixedSize(36, 36);
  olho->setAutoRaise(true);
  olho->setCursor(Qt::PointingHandCursor);
  olho->setFocusPolicy(Qt::NoFocus);
  // RcExibirSenhaTap: each tap shows the password in clear or masks it again.
  connect(olho, &QToolButton::clicked, olho, [olho, edtSenha] {
    // Tag holds the present state, 0 masked and 1 in clear. The first tap finds 0, shows the text
    // and stores 1; the second finds 1 and masks it again.
    const bool exibir = olho->property("Tag").toInt() == 0;
    olho->setProperty("Tag", exibir ? 1 : 0);
    edtSenha->setEchoMode(exibir ? QLineEdit::Normal : QLineEdit::Password);
    kv::shell::CarregarIconeSvg(olho, exibir ? QStringLiteral("ico-see-password-black.svg")
                                             : QStringLiteral("ico-not-see-password-black.svg"));
  });
  hs->addWidget(edtSenha, 1);
  hs->addWidget(olho);
  textos->addWidget(senha);
  auto* status = new QWidget(cartao);
  auto* ht = new QHBoxLayout(status);
  ht->setContentsMargins(0, 0, 0, 0);
  ht->setSpacing(6);
  // Neither active nor inactive on the server: the card's neutral status, a grey circle without text.
  const QString cor = m.Status == 2 ? QStringLiteral("#389E0D") : m.Status == 1 ? QStringLiteral("#f5222e") : QStringLiteral("#999999");
  auto* crStatus = new QLabel(status);
  crStatus->setObjectName(QStringLiteral("crStatus"));
  crStatus->setFixedSize(10, 10);
  // A radius of 5 on a 10 by 10 label draws a full circle.
  crStatus->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(cor));
  // Dot and text follow the same status: 2 gives green and the active text, 1 gives red and
  // "INATIVO", and 0, like any other value, gives the grey dot alone.
  auto* txStatus = Rotulo(m.Status == 2   ? QStringLiteral("ATIVO NO KORVESSA WEB")
                          : m.Status == 1 ? QStringLiteral("INATIVO")
                                          : QString(),
                          "textoSecundario", status);
  txStatus->setObjectName(QStringLiteral("txStatus"));
  txStatus->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(cor));
  ht->addWidget(crStatus);
  ht->addWidget(txStatus);
  ht->addStretch(1);
  textos->addWidget(status);
}

void TFrmContaPadraoConfigurar::btnVoltarClick() {
  // The close callback is handed to FecharDepois instead of being called from the click itself;
  // when it is unset, nothing is notified.
  FecharDepois([this] {
    if (AoFechar) AoFechar();
  });
}

}  // namespace kv::sale
