/*
 * Lets the operator move part of an open order into a new sale. Each order line becomes a card
 * starting at quantity 0; the card buttons and its quantity edit feed one controller, which holds
 * the chosen quantities and gives the total. Confirming checks that selection, writes the split
 * under the synchronisation lock, then tries to send both sales to the server and closes the
 * panel. Automatic synchronisation is switched off from opening until closing, so each way out has
 * to switch it on again. The closed and generating flags keep the buttons, F3 and cancel from
 * acting twice.
 */
#include "sale/screens/frm_venda_divisao.h"

#include <QFocusEvent>

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "core/tag_manipulador.h"
#include "core/formato_br.h"
#include "core/formatacao.h"
#include "core/numero_br.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "sale/divisao_pedido.h"
#include "sale/screens/servicos_pedido.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/icons.h"
#include "sync/sincronizacao_ui.h"
#include "sync/sincronizacao_global.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {

// Unit name handed to the log and to the handler tags, so an entry can be traced back to this
// panel.
constexpr const char* kUnidadeFrmVendaDivisao = "frame.venda.divisao";
// Shared by the plus button and the save icon, the two places that check the cap.
const QString kMaxima = QStringLiteral("Quantidade máxima atingida para este produto!");

QString Moeda(double v) { return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", v)); }
// The pattern allows up to six decimals and forces none, so whole quantities show without a
// fraction.
QString QtdeTexto(double v) { return QString::fromStdString(core::FormatFloat("0.######", v)); }

// The qualified call inside is needed because this function has the same name as the one in
// kv::shell.
QToolButton* Icone(const QString& nome, const QColor& cor, const QString& dica, QWidget* pai) {
  auto* b = new QToolButton(pai);
  b->setObjectName(QStringLiteral("iconeCardVenda"));
  b->setIcon(kv::shell::Icone(nome, cor));
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(44, 44);
  b->setToolTip(dica);
  // Without focus of its own, an icon can be tapped while the caret stays in the quantity edit.
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

// The card only builds its widgets and holds data; TFrmVendaDivisao connects the buttons and
// filters the edit's events.
TFrmCardProdutoDivisaoVenda::TFrmCardProdutoDivisaoVenda(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("cardProdutoDivisao"));
  setStyleSheet(QStringLiteral("#cardProdutoDivisao{background:#FFFFFF;border:1px solid #D1D5DB;border-radius:6px;}"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(10, 6, 8, 6);
  h->setSpacing(8);
  auto* cab = new QVBoxLayout;
  cab->setSpacing(2);
  TxtNomeProduto = new QLabel(this);
  TxtNomeProduto->setWordWrap(true);
  TxtNomeProduto->setStyleSheet(QStringLiteral("font-weight:bold;"));
  TxtValorUnitario = new QLabel(this);
  TxtValorUnitario->setObjectName(QStringLiteral("textoSecundario"));
  TxtInformacoesProduto = new QLabel(this);
  TxtInformacoesProduto->setWordWrap(true);
  TxtInformacoesProduto->setStyleSheet(QStringLiteral("color:#6B7280;"));
  cab->addWidget(TxtNomeProduto);
  cab->addWidget(TxtValorUnitario);
  cab->addWidget(TxtInformacoesProduto);
  h->addLayout(cab, 1);
  LyBotoes = new QWidget(this);
  auto* hb = new QHBoxLayout(LyBotoes);
  hb->setContentsMargins(0, 0, 0, 0);
  hb->setSpacing(0);
  BtnSalvarQtde = Icone(QStringLiteral("venda-aplicar"), QColor(0x2E, 0x7D, 0x32), QStringLiteral("Clique para salvar a quantidade"), LyBotoes);
  BtnDescartarQtde = Icone(QStringLiteral("venda-excluir"), QColor(0xC6, 0x28, 0x28),
                           QStringLiteral("Clique para descartar a edição da quantidade"), LyBotoes);
  hb->addWidget(BtnSalvarQtde);
  hb->addWidget(BtnDescartarQtde);
  // The save and discard icons appear only once an edit of the quantity begins, and their
  // visibility also tells the event filter that an edit is under way.
  LyBotoes->hide();
  h->addWidget(LyBotoes, 0, Qt::AlignVCenter);
  auto* direita = new QVBoxLayout;
  direita->setSpacing(2);
  TxtQtdeOriginal = new QLabel(this);
  TxtQtdeOriginal->setObjectName(QStringLiteral("textoSecundario"));
  TxtQtdeOriginal->setAlignment(Qt::AlignCenter);
  direita->addWidget(TxtQtdeOriginal);
  auto* rcQtde = new QFrame(this);
  rcQtde->setObjectName(QStringLiteral("RcQtde"));
  rcQtde->setStyleSheet(QStringLiteral("#RcQtde{border:1px solid #D1D5DB;border-radius:8px;background:#F9FAFB;}"));
  auto* hq = new QHBoxLayout(rcQtde);
  hq->setContentsMargins(2, 0, 2, 0);
  hq->setSpacing(0);
  imgSub = Icone(QStringLiteral("venda-menos"), kv::shell::kCorDestaque, QString(), rcQtde);
  imgAdd = Icone(QStringLiteral("venda-mais"), kv::shell::kCorDestaque, QString(), rcQtde);
  // The edit sits in the frame and the frame in the card. The panel's eventFilter climbs exactly
  // these two parents to find the card, so another container in between would stop it from
  // recognising the edit. The starting "0" means nothing of this line is moved yet.
  EdtQtde = new QLineEdit(QStringLiteral("0"), rcQtde);
  EdtQtde->setAlignment(Qt::AlignCenter);
  EdtQtde->setFixedWidth(80);
  EdtQtde->setMinimumHeight(40);
  EdtQtde->setToolTip(QStringLiteral("Clique para editar a quantidade"));
  EdtQtde->setStyleSheet(QStringLiteral("border:none;background:transparent;font-size:13pt;font-weight:bold;"));
  hq->addWidget(imgSub);
  hq->addWidget(EdtQtde);
  hq->addWidget(imgAdd);
  direita->addWidget(rcQtde);
  h->addLayout(direita);
}

// Joins position, name and internal code in capitals; the detail goes in only when TemAdicional is
// false. With position 1, name "Pizza", detail "Grande" and code "12" that gives "1 - PIZZA GRANDE
// (12)", and with TemAdicional true "1 - PIZZA  (12)".
QString TFrmCardProdutoDivisaoVenda::MontaNomeProduto() const {
  const QString t = TemAdicional ? QString::number(OrdemItem) + QStringLiteral(" - ") + NomeProduto + QStringLiteral("  (") +
                                       CodigoInterno + QLatin1Char(')')
                                 : QString::number(OrdemItem) + QStringLiteral(" - ") + NomeProduto + QLatin1Char(' ') +
                                       DetalheProduto + QStringLiteral(" (") + CodigoInterno + QLatin1Char(')');
  return t.toUpper();
}

TFrmVendaDivisao::TFrmVendaDivisao(QWidget* anchor, ContextoVenda& ctx, TVenda& venda, const std::string& atalhoConfirmar,
                                   const std::string& atalhoVoltar)
    : TSobreposicaoVenda(anchor, 583), ctx_(ctx), venda_(venda) {
  setObjectName(QStringLiteral("FrmVendaDivisao"));
  auto* titulo = new QLabel(QStringLiteral("Selecione os itens para geração da nova venda"), Cartao());
  titulo->setObjectName(QStringLiteral("tituloSobreposicao"));
  titulo->setWordWrap(true);
  Corpo()->addWidget(titulo);
  auto* aviso = new QLabel(
      QStringLiteral("⚠  Os produtos selecionados serão excluidos do pedido origem e serão transferidos para a nova venda!"),
      Cartao());
  aviso->setObjectName(QStringLiteral("rcAvisoPagamentoAntecipado"));
  aviso->setWordWrap(true);
  Corpo()->addWidget(aviso);
  auto* area = new QScrollArea(Cartao());
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setMinimumHeight(260);
  vertScroll = new QWidget(area);
  FCartoes = new QVBoxLayout(vertScroll);
  FCartoes->setContentsMargins(0, 0, 4, 0);
  FCartoes->setSpacing(5);
  // The stretch stays the last item and pushes the cards to the top; ListarProdutosVenda relies on
  // it when it works out where to insert.
  FCartoes->addStretch(1);
  area->setWidget(vertScroll);
  Corpo()->addWidget(area, 1);
  auto* rodape = new QHBoxLayout;
  auto* rotulo = new QLabel(QStringLiteral("Total selecionado:"), Cartao());
  rotulo->setObjectName(QStringLiteral("textoSecundario"));
  txtValorProdutosSelecionados = new QLabel(Moeda(0), Cartao());
  txtValorProdutosSelecionados->setStyleSheet(QStringLiteral("font-size:16pt;font-weight:bold;color:#0369A1;"));
  auto* total = new QVBoxLayout;
  total->setSpacing(0);
  total->addWidget(rotulo);
  total->addWidget(txtValorProdutosSelecionados);
  rodape->addLayout(total, 1);
  btnCancelar = BotaoVenda(ComAtalho(QStringLiteral("Cancelar"), atalhoVoltar), QStringLiteral("btnCancelar"), Cartao());
  btnConfirmar = BotaoVenda(ComAtalho(QStringLiteral("Gerar venda parcial"), atalhoConfirmar), QStringLiteral("btnPrimario"),
                            Cartao());
  for (QPushButton* b : {btnCancelar, btnConfirmar}) b->setMinimumHeight(48);
  rodape->addWidget(btnCancelar);
  rodape->addWidget(btnConfirmar);
  Corpo()->addLayout(rodape);
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  // Cancelling through the base overlay takes the same path as the button, so the guards in
  // btnCancelarClick hold for both.
  AoCancelar = [this] { btnCancelarClick(); };
  // F3 confirms, whatever key name the caption shows.
  auto* gerar = new QAction(this);
  gerar->setShortcut(Qt::Key_F3);
  // The shortcut fires only while the focus is on the panel or one of its children, which is one
  // reason AbrirVendaDivisao gives the panel the focus.
  gerar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(gerar, &QAction::triggered, this, [this] { btnConfirmarClick(); });
  addAction(gerar);
}

TFrmVendaDivisao::~TFrmVendaDivisao() {
  // A screen torn down while open must not leave the automatic synchronisation switched off.
  if (!FFechado && ServicosPedido().PermitirSincronizacaoAutomatica) ServicosPedido().PermitirSincronizacaoAutomatica(true);
}

void TFrmVendaDivisao::Aviso(const QString& texto, const char* tipo) { ctx_.Aviso(texto, tipo, 5); }

// The order of steps matters. Synchronisation goes off before the lines are read, and FFechado
// becomes false so that either the closing or the destructor switches it on again. The controller
// must exist before ListarProdutosVenda, which adds each line to it, and the total comes last. The
// height has a floor of 300: a layer 700 high gives a panel of 600, one 350 high gives 300 rather
// than 250.
void TFrmVendaDivisao::AbrirVendaDivisao(const QString& AVendaIdpk) {
  if (ServicosPedido().PermitirSincronizacaoAutomatica) ServicosPedido().PermitirSincronizacaoAutomatica(false);
  FFechado = false;
  FGerando = false;
  // The panel takes the height of the window, 50 from top and bottom.
  if (QWidget* camada = parentWidget()) Cartao()->setFixedHeight(std::max(300, camada->height() - 100));
  Mostrar();
  setFocus();
  // A fresh controller for each opening, so no quantity from an earlier split carries over.
  FVendaDivisaoController = std::make_unique<TVendaDivisaoController>();
  FVendaIdpk = AVendaIdpk;
  ListarProdutosVenda();
  AtualizarTotalSelecionado();
}

void TFrmVendaDivisao::ListarProdutosVenda() {
  // Painting is held while the cards are added. It is switched back on after the try block, so a
  // failed load still shows the cards built so far instead of a frozen area.
  vertScroll->setUpdatesEnabled(false);
  try {
    int n = 0;
    for (const TLinhaDivisao& l : ListarLinhasDivisao(ctx_, FVendaIdpk)) {
      auto* card = new TFrmCardProdutoDivisaoVenda(vertScroll);
      card->ProdutoIdpk = l.Produto.ProdutoIdpk;
      card->VendaProdutoIdpk = l.Produto.VendaProdutoIdpk;
      card->NomeProduto = l.Nome;
      card->DetalheProduto = l.Detalhe;
      card->CodigoInterno = l.CodigoInterno;
      // Counts from 1 in the order the lines are listed; it is the number shown before the product
      // name.
      card->OrdemItem = ++n;
      card->TxtNomeProduto->setText(card->MontaNomeProduto());
      card->TipoDesconto = l.TipoDesconto;
      card->DescontoProduto = l.Produto.ValorDesconto;
      card->DescontoPorcentagemProduto = l.Produto.ValorDescontoPorcentagem;
      card->TxtValorUnitario->setText(QStringLiteral("Valor unitário: ") + Moeda(l.Produto.ValorUnitario) +
                                      QStringLiteral(" - Valor total: ") + Moeda(l.Produto.ValorTotal));
      card->TxtQtdeOriginal->setText(QStringLiteral("Quantidade atual: ") +
                                     QString::fromStdString(core::FormatFloat("###,###,###,##0.###", l.Produto.QuantidadeOriginal)));
      // QuantidadeOriginal is the ceiling for this card: neither the plus button nor a typed value
      // may go above it.
      card->QuantidadeOriginal = card->QuantidadeAnterior = l.Produto.QuantidadeOriginal;
      card->ValorUnitario = l.Produto.ValorUnitario;
      card->TemAdicional = l.Produto.TemAdicional;
      card->CasasDecimais = l.CasasDecimais;
      card->TxtInformacoesProduto->setText(l.Informacoes);
      card->TxtInformacoesProduto->setVisible(!l.Informacoes.isEmpty());
      card->setMinimumHeight(55);
      const auto tag = [](const char* nome, std::function<void()> f) {
        return core::ComTag(nome, kUnidadeFrmVendaDivisao, std::move(f));
      };
      // The handlers can hold the bare card pointer because the buttons are children of the card,
      // so the connections end when it is deleted.
      connect(card->imgAdd, &QToolButton::clicked, this, tag("AdicionalAdicaoTap", [this, card] { AdicionalAdicaoTap(card); }));
      connect(card->imgSub, &QToolButton::clicked, this,
              tag("AdicionalSubtracaoTap", [this, card] { AdicionalSubtracaoTap(card); }));
      connect(card->BtnSalvarQtde, &QToolButton::clicked, this,
              tag("ProdutoSalvarQtdeClick", [this, card] { ProdutoSalvarQtdeClick(card); }));
      connect(card->BtnDescartarQtde, &QToolButton::clicked, this,
              tag("ProdutoDescartarQtdeClick", [this, card] { ProdutoDescartarQtdeClick(card); }));
      // Routes the edit's mouse, focus and key events through this panel's eventFilter.
      card->EdtQtde->installEventFilter(this);
      // The controller has to know the line before any button can change it, since Alterar refers
      // to it only by its identifiers and unit price.
      FVendaDivisaoController->AdicionarProdutoVenda(l.Produto);
      // Inserts just before the trailing stretch: the first card finds one item and goes to index
      // 0, the third finds three and goes to index 2, so the cards keep the order of the list.
      FCartoes->insertWidget(FCartoes->count() - 1, card);
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarProdutosVenda", kUnidadeFrmVendaDivisao);
  }
  vertScroll->setUpdatesEnabled(true);
}

// Cards in screen order. The stretch has no widget, so its cast yields null and it is left out.
std::vector<TFrmCardProdutoDivisaoVenda*> TFrmVendaDivisao::Cards() const {
  std::vector<TFrmCardProdutoDivisaoVenda*> r;
  for (int i = 0; i < FCartoes->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardProdutoDivisaoVenda*>(FCartoes->itemAt(i)->widget())) r.push_back(c);
  return r;
}

QString TFrmVendaDivisao::TextoTotal() const { return txtValorProdutosSelecionados->text(); }

void TFrmVendaDivisao::AtualizarTotalSelecionado() {
  // The controller is null before the first opening and after closing; the label then keeps its
  // last text.
  if (FVendaDivisaoController) txtValorProdutosSelecionados->setText(Moeda(FVendaDivisaoController->CalcularTotal()));
}

// Handles only the quantity edits of the cards; events of other objects go to the base overlay. A
// press or a keyboard focus starts an edit, Enter saves it, Escape discards it, and other keys are
// filtered.
bool TFrmVendaDivisao::eventFilter(QObject* o, QEvent* e) {
  auto* edit = qobject_cast<QLineEdit*>(o);
  auto* card = edit ? qobject_cast<TFrmCardProdutoDivisaoVenda*>(edit->parentWidget()->parentWidget()) : nullptr;
  if (!card) return TSobreposicaoVenda::eventFilter(o, e);
  // A click focuses the edit before its press arrives: the press alone handles it, once.
  const bool focoPorClique =
      e->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason;
  // Focus counts only while the icons are hidden. ProdutoQtdeClick shows them and then sets the
  // focus itself, and without this test that focus would start the edit a second time.
  if (e->type() == QEvent::MouseButtonPress ||
      (e->type() == QEvent::FocusIn && !focoPorClique && !card->LyBotoes->isVisible())) {
    // Caught here because an exception must not travel out through Qt's event delivery.
    try {
      ProdutoQtdeClick(card);
    } catch (const std::exception& erro) {
      ctx_.Registrar(erro, "ProdutoQtdeClick", kUnidadeFrmVendaDivisao);
    }
    // The press is swallowed so the edit does not place its caret and undo the selection made
    // afterwards; a focus event goes on, as the edit needs it to show its caret.
    return e->type() == QEvent::MouseButtonPress;
  }
  // Qt sends ShortcutOverride before it looks for shortcuts. Accepting it for Escape and Enter
  // makes them arrive here as a plain KeyPress instead of triggering a shortcut of the window, and
  // only that KeyPress acts, so one stroke runs one handler.
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int tecla = k->key();
    const bool press = e->type() == QEvent::KeyPress;
    if (tecla == Qt::Key_Escape || tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      if (press)
        core::ExecutarComTag("ProdutoQtdeKeyDown", kUnidadeFrmVendaDivisao, [&] {
          if (tecla == Qt::Key_Escape)
            ProdutoDescartarQtdeClick(card);
          else
            ProdutoSalvarQtdeClick(card);
        });
      e->accept();
      return true;
    }
    if (!press) return false;
    // Only digits, the comma and the editing keys reach the edit.
    const QString t = k->text();
    // Some of these keys carry a control character as their text, Backspace and Tab among them, so
    // without this list the last test below would swallow them.
    const bool edicao = tecla == Qt::Key_Backspace || tecla == Qt::Key_Delete || tecla == Qt::Key_Left ||
                        tecla == Qt::Key_Right || tecla == Qt::Key_Home || tecla == Qt::Key_End || tecla == Qt::Key_Tab;
    if (edicao || (t.size() == 1 && (t[0].isDigit() || t[0] == QLatin1Char(',')))) return false;
    if (tecla == Qt::Key_F3) return false;
    // Swallows what has text and was not let through, such as letters, the dot and the minus sign,
    // so a negative quantity cannot be typed. Keys without text, such as Shift, pass.
    return !t.isEmpty();
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

// The one way a quantity reaches the controller. The caller has already left the new text in the
// edit and passes in `anterior` what to show if the controller refuses; the total is recalculated
// only after an accepted change.
void TFrmVendaDivisao::Alterar(TFrmCardProdutoDivisaoVenda* card, double q, double anterior) {
  if (!FVendaDivisaoController->AlterarQuantidade(card->VendaProdutoIdpk, card->ProdutoIdpk, card->ValorUnitario, q)) {
    card->EdtQtde->setText(QtdeTexto(anterior));
    Aviso(QStringLiteral("Não foi possível alterar a quantidade."));
    return;
  }
  AtualizarTotalSelecionado();
}

void TFrmVendaDivisao::AdicionalAdicaoTap(TFrmCardProdutoDivisaoVenda* card) {
  const double atual = LerQuantidadeDivisao(card->EdtQtde->text());
  const double q = std::max(0.0, atual + 1);
  // The small tolerance keeps a rounding remainder from refusing a step that lands exactly on the
  // maximum. With an original quantity of 2.5, taps go 0, 1, 2, and the next is refused because 3
  // is above 2.5, leaving text and controller at 2.
  if (q > card->QuantidadeOriginal + 1e-9) {
    Aviso(kMaxima);
    return;
  }
  card->EdtQtde->setText(QtdeTexto(q));
  Alterar(card, q, q - 1);
}

void TFrmVendaDivisao::AdicionalSubtracaoTap(TFrmCardProdutoDivisaoVenda* card) {
  const double atual = LerQuantidadeDivisao(card->EdtQtde->text());
  // Stops at zero: a tap on 0.5 gives 0, not -0.5.
  const double q = std::max(0.0, atual - 1);
  card->EdtQtde->setText(QtdeTexto(q));
  Alterar(card, q, q + 1);
}

// Begins an edit. The icons are shown first, as the focus set below must find them visible for
// eventFilter to ignore it.
void TFrmVendaDivisao::ProdutoQtdeClick(TFrmCardProdutoDivisaoVenda* card) {
  card->LyBotoes->show();
  // A text that is not a number (an emptied edit) raises here: the icons stay, the text is not selected.
  double anterior = 0;
  if (!core::TryStrToFloatBR(card->EdtQtde->text().trimmed().toStdString(), anterior))
    throw std::invalid_argument("'" + card->EdtQtde->text().toStdString() + "' não é uma quantidade válida");
  // What the edit showed at this moment is what the discard icon brings back, and what Alterar
  // restores if the controller refuses the saved value.
  card->QuantidadeAnterior = anterior;
  // Waits for the event loop so the focus and selection come after the current mouse or focus
  // event is done. With the edit as context, the call is dropped if the edit is deleted first.
  QTimer::singleShot(0, card->EdtQtde, [e = card->EdtQtde] {
    e->setFocus();
    e->selectAll();
  });
}

void TFrmVendaDivisao::ProdutoSalvarQtdeClick(TFrmCardProdutoDivisaoVenda* card) {
  const double q = LerQuantidadeDivisao(card->EdtQtde->text());
  // Above the maximum, the icons and the typed text stay, so the operator can correct the number
  // or discard it.
  if (q > card->QuantidadeOriginal + 1e-9) {
    Aviso(kMaxima);
    return;
  }
  Alterar(card, q, card->QuantidadeAnterior);  // the typed text stays as it was typed
  card->LyBotoes->hide();
  btnConfirmar->setFocus();
}

// Puts back only the text; the controller is not called, so it and the total keep the quantities
// they held.
void TFrmVendaDivisao::ProdutoDescartarQtdeClick(TFrmCardProdutoDivisaoVenda* card) {
  card->LyBotoes->hide();
  card->EdtQtde->setText(QtdeTexto(card->QuantidadeAnterior));
  btnConfirmar->setFocus();
}

void TFrmVendaDivisao::btnConfirmarClick() {
  // Covers the F3 action too, which can fire whatever state the button is in.
  if (FFechado || FGerando || !FVendaDivisaoController) return;
  // Double-tap guard: a second tap within 100 ms does nothing.
  if (!kv::shell::ComponentClick(btnConfirmar, 100)) return;
  // The checks ask the controller, not the edits, so a number typed but not yet saved does not
  // count.
  if (!FVendaDivisaoController->TemProdutoSelecionado()) {
    Aviso(QStringLiteral("Nenhum produto com quantidade informada!"));
    return;
  }
  // Moving everything would leave the source order without items, so a complete selection is
  // refused before anything is written.
  if (FVendaDivisaoController->VendaInteira()) {
    Aviso(QStringLiteral("Não é possível dividir uma venda selecionando todos os produtos!\r\nFinalize a venda já existente."));
    return;
  }
  GerarVendaParcial();
}

void TFrmVendaDivisao::GerarVendaParcial() {
  // The synchronisation lock is taken for the write: a run going on refuses the split, and none can
  // start until the moved rows are committed.
  // Mends: asked only of the automatic cycle, an upload in flight marked the order sent over the split's changes (lost).
  std::unique_lock trava(kv::sync::TravaSincronizacao(), std::try_to_lock);
  if (!trava.owns_lock()) {
    Aviso(QStringLiteral("Não foi possível gerar a venda parcial, existe uma sincronização em andamento!\r\nTente novamente."));
    return;
  }
  TDivisaoPedido divisao(ctx_, venda_);
  // A refused start ends here without a message from this method; FGerando is still false, so the
  // panel stays usable.
  if (!divisao.IniciarVendaParcial(FVendaIdpk)) return;
  try {
    divisao.InserirProdutosVendaParcial(FVendaIdpk, FVendaDivisaoController->GetProdutosVenda());
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Erro ao inserir itens da venda parcial.\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "InserirProdutosVendaParcial", kUnidadeFrmVendaDivisao);
    return;
  }
  // Released by hand so that the lock covers the local write alone and not the sending that
  // follows.
  trava.unlock();
  // From here on confirm and cancel do nothing. The flag is cleared only by the next
  // AbrirVendaDivisao, because the split is already written and a second confirm would split
  // again.
  FGerando = true;
  SincronizarPedidoAtualizado();
}

// By now the split is stored locally, so being offline only brings a warning and the panel closes
// as it does after a send. There are two background steps, the online check and then the send,
// each followed by a callback that continues the flow.
void TFrmVendaDivisao::SincronizarPedidoAtualizado() {
  // Copied into locals because the sending thread uses them after this method has returned,
  // without touching the screen or the sale.
  const QString pedido = venda_.OrigemIdpk, parcial = venda_.VendaIdpk;
  // An unset service is treated like having no connection.
  if (!ServicosPedido().ServidorOnline) {
    ctx_.Aviso(QStringLiteral("Dispositivo sem conexão de internet."), "aviso", 6);
    FecharDepois([this] { FecharFrameVendaDivisao(); });
    return;
  }
  // The server is asked first (off the main thread, the screen's buttons held meanwhile); the overlay
  // shows only while the order is sent.
  auto online = std::make_shared<bool>(false);
  // Turns null if the screen is destroyed while the background work runs; the callbacks test it
  // before they touch any member. The shared `online` flag likewise outlives this method, carrying
  // the answer from one step to the next.
  QPointer<TFrmVendaDivisao> self(this);
  core::TMyThread::Anonymous(
      [online] { *online = ServicosPedido().ServidorOnline(); },
      [self, online, pedido, parcial] {
        if (!self) return;
        if (!*online) {
          // The no-connection text only when no answer came (see TextoServidorIndisponivel for the fault it mends).
          self->ctx_.Aviso(QString::fromStdString(kv::sync::TextoServidorIndisponivel("Dispositivo sem conexão de internet.")),
                           "aviso", 6);
          self->FecharDepois([s = self.data()] { s->FecharFrameVendaDivisao(); });
          return;
        }
        ExibirAguardandoTela(QStringLiteral("Enviando atualização pedido origem... Aguarde!"));
        core::TMyThread::Anonymous(
            [pedido, parcial] {
              // With no sending service set, nothing is sent and the closing goes ahead as usual.
              if (ServicosPedido().EnviarVenda) ServicosPedido().EnviarVenda(pedido, parcial);
            },
            [self] {
              // Comes before the test of `self`, so the waiting overlay goes away even when the
              // panel no longer exists.
              FecharAguardandoTela();
              if (self) self->FecharDepois([s = self.data()] { s->FecharFrameVendaDivisao(); });
            });
      });
}

void TFrmVendaDivisao::btnCancelarClick() {
  // Once the split is written there is nothing left to cancel, and the sending flow closes the
  // panel itself.
  if (FFechado || FGerando) return;
  FecharDepois([this] { FecharFrameVendaDivisao(); });
}

// The single end of an opening, reached from cancel and from each outcome of the sending. FFechado
// is set first, so a second call, or the destructor later, does not repeat the work.
void TFrmVendaDivisao::FecharFrameVendaDivisao() {
  if (FFechado) return;
  FFechado = true;
  try {
    if (ServicosPedido().PermitirSincronizacaoAutomatica) ServicosPedido().PermitirSincronizacaoAutomatica(true);
    // The chosen quantities go with the controller; the null tests in btnConfirmarClick and
    // AtualizarTotalSelecionado cover the time until the next opening.
    FVendaDivisaoController.reset();
    // Cards() returns its own list, so the loop does not depend on the layout, and the deletion
    // waits for the event loop so that a card still handling an event is not destroyed under it.
    for (auto* c : Cards()) c->deleteLater();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FecharFrameVendaDivisao", kUnidadeFrmVendaDivisao);
  }
  // Last and outside the try, so the caller hears of the closing even if the cleanup raised an
  // error, and finds the panel already marked closed.
  if (OnClose) OnClose();
}

}  // namespace kv::sale
