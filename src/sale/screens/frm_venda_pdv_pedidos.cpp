// The sale screen's order commands: look for an order, save the sale as an order, the order and
// partial-sale headers, splitting the loaded order and undoing a partial sale.
#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <mutex>

#include "core/classe_empresa.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "sale/divisao_pedido.h"
#include "sale/screens/frm_venda_divisao.h"
#include "sale/screens/frm_venda_pdv.h"
#include "sale/screens/servicos_pedido.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_pergunta.h"
#include "sync/sincronizacao_ui.h"
#include "sync/sincronizacao_global.h"

namespace kv::sale {

namespace {

// Goes with the handler's name into the Registrar calls of this file, so a logged failure can be
// traced to these order commands.
constexpr const char* kUnidadeFrmVendaPdvPedidos = "frame.venda.pdv";
// Orders that came from the digital catalogue.
constexpr long long kSistemaCatalogo = 753159;

// A tag of the catalogue block: text colour, fill and stroke.
void Etiqueta(QLabel* l, const QString& texto, const char* cor, const char* fundo, const char* borda) {
  // The sheet is set on the label itself and replaces the earlier one whole, so the same label can
  // change from one tag to another when a different order is loaded.
  l->setText(texto);
  l->setStyleSheet(QStringLiteral("color:%1;background:%2;border:1px solid %3;border-radius:6px;padding:2px 8px;"
                                  "font-weight:bold;font-size:9pt;")
                       .arg(QLatin1String(cor), QLatin1String(fundo), QLatin1String(borda)));
}

// The order's number as the receipts print it (a local order's provisional one included).
QString NumeroVenda(db::Query& q) {
  // Expects a query standing on a row whose select includes ven_numero; callers check IsEmpty
  // first.
  return QString::fromStdString(core::FormatarNumeroVenda(q.FieldByName("ven_numero").AsString()));
}

}  // namespace

// Builds both headers once, hidden, and puts them in the given layout. The other methods here use
// these widgets without a null check, so this has to run before any of them. PreencherDadosPedido
// fills the first header and AtualizaExibicaoVendaOrigem the second.
void TFrmVendaPdv::CriarDadosPedido(QWidget* parent, QVBoxLayout* layout) {
  rcDadosPedido = new QFrame(parent);
  // The style sheet selects by this name. Without the selector the border would also be drawn
  // around the labels inside, since a QLabel is a QFrame too.
  rcDadosPedido->setObjectName(QStringLiteral("rcDadosPedido"));
  rcDadosPedido->setStyleSheet(QStringLiteral("#rcDadosPedido{background:#F0F9FF;border:1px solid #BAE6FD;border-radius:8px;}"));
  auto* v = new QVBoxLayout(rcDadosPedido);
  v->setContentsMargins(12, 6, 12, 6);
  v->setSpacing(2);
  auto* corpo = new QHBoxLayout;
  txtTituloDadosPedido = new QLabel(rcDadosPedido);
  txtTituloDadosPedido->setStyleSheet(QStringLiteral("font-weight:bold;font-size:12pt;color:#0369A1;"));
  txtDataPedido = new QLabel(rcDadosPedido);
  txtDataPedido->setObjectName(QStringLiteral("textoSecundario"));
  // The stretch gives the title all the spare width, which keeps the date at the right edge.
  corpo->addWidget(txtTituloDadosPedido, 1);
  corpo->addWidget(txtDataPedido);
  v->addLayout(corpo);
  txtResponsavelPedido = new QLabel(rcDadosPedido);
  txtResponsavelPedido->setWordWrap(true);
  v->addWidget(txtResponsavelPedido);
  lyDadosCatalogo = new QWidget(rcDadosPedido);
  auto* hc = new QHBoxLayout(lyDadosCatalogo);
  hc->setContentsMargins(0, 2, 0, 2);
  hc->setSpacing(8);
  txtValorFrete = new QLabel(lyDadosCatalogo);
  txtFormaRecebimento = new QLabel(lyDadosCatalogo);
  txtPagarEntrega = new QLabel(lyDadosCatalogo);
  hc->addWidget(txtValorFrete);
  hc->addStretch(1);
  hc->addWidget(txtFormaRecebimento);
  hc->addWidget(txtPagarEntrega);
  v->addWidget(lyDadosCatalogo);
  rcDadosPedido->hide();
  layout->addWidget(rcDadosPedido);

  rcDadosVendaParcial = new QFrame(parent);
  rcDadosVendaParcial->setObjectName(QStringLiteral("rcDadosVendaParcial"));
  rcDadosVendaParcial->setStyleSheet(
      QStringLiteral("#rcDadosVendaParcial{background:#FFF7ED;border:1px solid #FDBA74;border-radius:8px;}"));
  auto* hp = new QHBoxLayout(rcDadosVendaParcial);
  hp->setContentsMargins(12, 4, 6, 4);
  auto* textos = new QVBoxLayout;
  textos->setSpacing(0);
  auto* titulo = new QLabel(QStringLiteral("VENDA PARCIAL"), rcDadosVendaParcial);
  titulo->setStyleSheet(QStringLiteral("font-weight:bold;color:#C2410C;"));
  txtVendaOrigem = new QLabel(rcDadosVendaParcial);
  textos->addWidget(titulo);
  textos->addWidget(txtVendaOrigem);
  hp->addLayout(textos, 1);
  btnDesfazerVendaParcial = new QPushButton(kv::shell::Icone(QStringLiteral("venda-retornar")), QStringLiteral("Desfazer"),
                                            rcDadosVendaParcial);
  btnDesfazerVendaParcial->setObjectName(QStringLiteral("btnBarraVenda"));
  btnDesfazerVendaParcial->setToolTip(QStringLiteral("Desfazer venda parcial. Os produtos voltarão para venda de origem."));
  // A click must not take the focus from the search field, where the scanner's next code has to
  // land.
  btnDesfazerVendaParcial->setFocusPolicy(Qt::NoFocus);
  btnDesfazerVendaParcial->setMinimumHeight(44);
  hp->addWidget(btnDesfazerVendaParcial);
  connect(btnDesfazerVendaParcial, &QPushButton::clicked, this, [this] { btnDesfazerVendaParcialClick(); });
  rcDadosVendaParcial->hide();
  layout->addWidget(rcDadosVendaParcial);
}

// Joins the header's texts with "|". isVisibleTo asks whether a label would show if the frame did,
// so the result does not depend on the frame being visible, while a hidden lyDadosCatalogo drops
// its three tags. An order with no responsible person and no catalogue block gives just title and
// date, as "title|date".
QString TFrmVendaPdv::TextoDadosPedido() const {
  QStringList t;
  for (QLabel* l : {txtTituloDadosPedido, txtDataPedido, txtResponsavelPedido, txtValorFrete, txtFormaRecebimento, txtPagarEntrega})
    if (l->isVisibleTo(rcDadosPedido) && !l->text().isEmpty()) t << l->text();
  return t.join(QLatin1Char('|'));
}

// A QPointer, so this gives null before the first split, after FecharFVendaDivisao and once the
// dialog is destroyed.
TFrmVendaDivisao* TFrmVendaPdv::VendaDivisao() const { return FVendaDivisao; }

void TFrmVendaPdv::btnBuscarPedidoClick() {
  if (OverlayAberto() || !kv::shell::ComponentClick(btnBuscarPedido, 100)) return;
  AbrirRota("ROUTE/PEDIDOS", kv::shell::Json{{"modo", FModo.toStdString()}, {"acao", "buscar_pedido_venda"}});
}

// Saves in two steps: first a reason that keeps the order from synchronising is written on the
// sale's row, then the sale is switched to order mode and handed to the finished-sale route. Such
// a reason does not stop the saving.
void TFrmVendaPdv::btnNovaVendaClick() {
  if (!kv::shell::ComponentClick(btnNovaVenda, 100)) return;
  try {
    if (venda_.VendaIdpk.isEmpty() || OverlayAberto()) return;
    try {
      QString erro;
      // Both checks run and the later one wins: a sale with a pending charge and also store credit
      // is stored with the store-credit text.
      if (TVenda::ExisteCobrancaPendenteVenda(ctx_, venda_.VendaIdpk))
        erro = QStringLiteral(
            "Não é possível sincronizar um pedido com forma de pagamento de recebimento antecipado sem o recebimento!");
      if (TVenda::ExisteValeCreditoVenda(ctx_, venda_.VendaIdpk))
        erro = QStringLiteral("Não é possível sincronizar um pedido com forma de pagamento vale-crédito");
      if (!erro.isEmpty())
        ctx_.ExecInTransaction([&] {
          ctx_.Escrever("update venda set erro_sincronizacao = :erro where ven_idpk = :id",
                        {{"erro", db::Value(erro)}, {"id", IdInteiro(venda_.VendaIdpk)}});
        });
    } catch (const std::exception& e) {
      // Leaves before any field of venda_ is changed, so after a database failure the sale is
      // still on the counter in its former mode.
      ctx_.Aviso(QStringLiteral("Não foi possivel salvar o pedido!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "aviso", 4);
      ctx_.Registrar(e, "BtnNovaVendaTap", kUnidadeFrmVendaPdvPedidos);
      return;
    }
    // Set before the route opens: its parameters carry only the mode and the action, so that the
    // sale closes as an order is told by venda_ alone.
    venda_.EditandoPedido = false;
    venda_.TransformandoPedidoParaVenda = false;
    venda_.ModoFechamento = TModoFechamento::mfPedido;
    AbrirRota("ROUTE/VENDAFINALIZADA", kv::shell::Json{{"modo", FModo.toStdString()}, {"acao", "finalizar_venda"}});
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BtnNovaVendaTap", kUnidadeFrmVendaPdvPedidos);
  }
}

// Shows the order header only while an order is being edited, reading its row again on each call.
// It also decides whether the order can be split, so code that must hide the split button has to
// run after it.
void TFrmVendaPdv::PreencherDadosPedido() {
  try {
    if (!venda_.EditandoPedido || venda_.VendaIdpk.isEmpty()) {
      rcDadosPedido->hide();
      // For a partial sale the button is left as it is here; AtualizaExibicaoVendaOrigem hides it.
      if (!venda_.VendaParcial) btnDividirVenda->hide();
      return;
    }
    auto q = ctx_.Ler(
        "select ven_numero, ven_data_pedido, ven_sistema_integrado_idpk, ven_catalogo_forma_recebimento, "
        "ven_catalogo_pagar_entrega, ven_cliente_responsavel, ven_origem_id, ven_origem from venda where ven_idpk = :id",
        {{"id", IdInteiro(venda_.VendaIdpk)}});
    if (q->IsEmpty()) {
      rcDadosPedido->hide();
      return;
    }
    txtTituloDadosPedido->setText(QStringLiteral("PEDIDO ") + NumeroVenda(*q));
    const db::Field& data = q->FieldByName("ven_data_pedido");
    // An order without a date gets an empty text rather than a made-up day.
    txtDataPedido->setText(data.IsNull() ? QString() : data.AsDateTime().toString(QStringLiteral("dd/MM/yyyy")));
    // An order that is itself the partial sale of another cannot be split again.
    const bool parcialDeOutro =
        q->FieldByName("ven_origem").AsInteger() == 1 && !Texto(*q, "ven_origem_id").trimmed().isEmpty();
    // Both conditions count: ven_origem 1 with ven_origem_id "45" hides the button, while
    // ven_origem 1 with a blank id still offers the split.
    btnDividirVenda->setVisible(!parcialDeOutro);
    const QString responsavel = Texto(*q, "ven_cliente_responsavel").trimmed();
    // Hidden as well as emptied, so that the column keeps no blank row for it.
    txtResponsavelPedido->setVisible(!responsavel.isEmpty());
    txtResponsavelPedido->setText(responsavel.isEmpty() ? QString() : QStringLiteral("Responsável: ") + responsavel);
    const bool catalogo = q->FieldByName("ven_sistema_integrado_idpk").AsLargeInt() == kSistemaCatalogo;
    lyDadosCatalogo->setVisible(catalogo);
    if (catalogo) {
      // The fee comes from the sale in memory and not from the row just read, so venda_ must
      // already hold this order's totals.
      txtValorFrete->setText(QStringLiteral("Taxa de entrega: ") +
                             QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", venda_.ValorTotalFrete)));
      // Only the value 1 means pick-up; every other value is shown as delivery.
      if (q->FieldByName("ven_catalogo_forma_recebimento").AsInteger() == 1)
        Etiqueta(txtFormaRecebimento, QStringLiteral("RETIRAR"), "#6A1B9A", "#F3E5F5", "#CE93D8");
      else
        Etiqueta(txtFormaRecebimento, QStringLiteral("ENTREGAR"), "#0052CC", "#E6F0FF", "#B3D4FF");
      // The order of the tests matters: "S" wins even when a charge was already received, and the
      // charges are looked up only when it is not "S".
      if (Texto(*q, "ven_catalogo_pagar_entrega") == QLatin1String("S"))
        Etiqueta(txtPagarEntrega, QStringLiteral("PAGAR ENTREGA"), "#FF9800", "#FFF8E1", "#FFE0B2");
      else if (TVenda::ExisteCobrancaRecebidaVenda(ctx_, venda_.VendaIdpk))
        Etiqueta(txtPagarEntrega, QStringLiteral("PAGO"), "#2E7D32", "#E8F5E9", "#A5D6A7");
      else
        Etiqueta(txtPagarEntrega, QStringLiteral("NÃO PAGO"), "#C62828", "#FFEBEE", "#EF9A9A");
    }
    // Shown last, once every label is filled, so a failure on the way does not bring up a
    // half-filled header.
    rcDadosPedido->show();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "PreencherDadosPedido", kUnidadeFrmVendaPdvPedidos);
  }
}

// Needs three things to show the header: a sale on the counter, marked as partial, with an origin
// id. If one is missing the header is hidden and the buttons are not touched.
void TFrmVendaPdv::AtualizaExibicaoVendaOrigem(bool AExibirDesfazer) {
  try {
    if (venda_.VendaIdpk.isEmpty() || !venda_.VendaParcial || venda_.OrigemIdpk.trimmed().isEmpty()) {
      rcDadosVendaParcial->hide();
      return;
    }
    auto q = ctx_.Ler("select ven_numero from venda where ven_idpk = :id", {{"id", IdOuNulo(venda_.OrigemIdpk)}});
    // An origin order that is not in the local database shows "?" and the header still appears, so
    // the undo stays within reach.
    txtVendaOrigem->setText(QStringLiteral("Númera da venda de origem: ") +
                            (q->IsEmpty() ? QStringLiteral("?") : NumeroVenda(*q)));
    // PreencherDadosPedido may have just shown this button, which is why FecharFVendaDivisao calls
    // that method first and this one second.
    btnDividirVenda->hide();
    btnDesfazerVendaParcial->setVisible(AExibirDesfazer);
    rcDadosVendaParcial->show();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AtualizaExibicaoVendaOrigem", kUnidadeFrmVendaPdvPedidos);
  }
}

void TFrmVendaPdv::btnDividirVendaClick() {
  if (OverlayAberto() || !kv::shell::ComponentClick(btnDividirVenda, 100)) return;
  const QString semProdutos = QStringLiteral("Não é possivel prosseguir sem produtos na venda");
  if (venda_.VendaIdpk.isEmpty()) {
    Aviso(semProdutos, "aviso", 3);
    return;
  }
  venda_.AtualizarTelaVenda = false;
  if (!venda_.ExisteItensVenda(venda_.VendaIdpk)) {
    Aviso(semProdutos, "aviso", 3);
    return;
  }
  try {
    // Paired with HabilitarAcoes, which runs in FecharFVendaDivisao on a normal close or in the
    // catch below when the dialog fails to open. A new way out between the two must give the
    // shortcuts back as well.
    DesabilitarAcoes();
    FVendaDivisao = new TFrmVendaDivisao(this, ctx_, venda_, amb_.AtalhosItem.AtalhoConfirmar, amb_.AtalhosGerais.AtalhoVoltar);
    // Assigned before the dialog opens, so that a close during the opening is handled too.
    FVendaDivisao->OnClose = [this] { FecharFVendaDivisao(); };
    FVendaDivisao->AbrirVendaDivisao(venda_.VendaIdpk);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BtnDividirVendaTap", kUnidadeFrmVendaPdvPedidos);
    HabilitarAcoes();
    // The pointer is null when the constructor itself threw. Otherwise the deletion waits for the
    // event loop, and the QPointer then clears itself.
    if (FVendaDivisao) FVendaDivisao->deleteLater();
  }
}

// Runs as the split dialog's OnClose. When the counter now holds a partial sale, the buttons,
// headers and cards are redone for it; in every case the shortcuts come back and the dialog is
// freed.
void TFrmVendaPdv::FecharFVendaDivisao() {
  try {
    if (!venda_.VendaIdpk.isEmpty() && venda_.VendaParcial) {
      btnCancelarVenda->hide();
      actCancelarVenda->setData(1);
      btnNovaVenda->setText(QStringLiteral("Salvar como pedido") + Atalho(amb_.Atalhos.AtalhoNovaVenda));
      // Hidden before the refill because PreencherDadosPedido logs its own failures and returns;
      // the previous order's data would otherwise stay on screen.
      rcDadosPedido->hide();
      PreencherDadosPedido();
      AtualizaExibicaoVendaOrigem(true);
      PreencherProdutosVenda();
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FecharFVendaDivisao", kUnidadeFrmVendaPdvPedidos);
  }
  // Outside the try on purpose: a failed refresh must not leave the screen with its shortcuts off.
  HabilitarAcoes();
  // This code is called from the dialog's own callback, so deleting it at once would destroy the
  // function being run. Clearing the pointer right away makes VendaDivisao() null without waiting
  // for the deletion.
  if (FVendaDivisao) FVendaDivisao->deleteLater();
  FVendaDivisao = nullptr;
  FocarCampoBusca();
}

void TFrmVendaPdv::btnDesfazerVendaParcialClick() {
  // A set FTravaDesfazer means a question or an undo is already under way. The mutex alone would
  // not stop a second click: it is recursive, so the same thread would get it again.
  if (OverlayAberto() || FTravaDesfazer || !kv::shell::ComponentClick(btnDesfazerVendaParcial, 100)) return;
  // The synchronisation lock, taken at once or not at all, is held from here to the end of the
  // undo: no run can start in between, and a run going on refuses the undo.
  auto trava = std::make_shared<std::unique_lock<std::recursive_timed_mutex>>(kv::sync::TravaSincronizacao(),
                                                                              std::try_to_lock);
  if (!trava->owns_lock()) {
    Aviso(QStringLiteral("Não foi possível desfazer a venda parcial, existe uma sincronização em andamento!\r\nTente novamente."),
          "aviso", 5);
    return;
  }
  // The shared_ptr<void> still knows how to destroy the unique_lock, so dropping the last
  // reference unlocks the mutex. That has to happen on this same thread, as a mutex must be
  // released by the thread that locked it.
  FTravaDesfazer = trava;
  // The hook is optional, and calling an empty one would throw. Whatever path is added to the undo
  // must turn the automatic synchronisation on again, as liberar and both ends of
  // DesfazerVendaParcial do.
  if (ServicosPedido().PermitirSincronizacaoAutomatica) ServicosPedido().PermitirSincronizacaoAutomatica(false);
  QPointer<TFrmVendaPdv> self(this);
  // Gives back the lock and the automatic synchronisation without undoing anything. The answer
  // arrives later, so the screen is reached through a QPointer that may have become null.
  const auto liberar = [self] {
    if (!self) return;
    self->FTravaDesfazer.reset();
    if (ServicosPedido().PermitirSincronizacaoAutomatica) ServicosPedido().PermitirSincronizacaoAutomatica(true);
  };
  kv::shell::MyShowMessage(
      QStringLiteral("Ao desfazer, os itens que estava no pedido de origem voltarão a ele, e os demais serão excluídos.\r\n\r\n"
                     "Deseja realmente desfazer a venda parcial?"),
      [self] {
        if (self) self->DesfazerVendaParcial();
      },
      nullptr, liberar, QStringLiteral("Sim"), QStringLiteral("Não"));
}

// Expects the lock taken by btnDesfazerVendaParcialClick and releases it on both ways out. The
// domain class does the undo and returns the id of the order to send to the server.
void TFrmVendaPdv::DesfazerVendaParcial() {
  QString pedido;
  try {
    TDivisaoPedido divisao(ctx_, venda_);
    pedido = divisao.DesfazerVendaParcial();
  } catch (const std::exception& e) {
    // The lock goes first, so synchronisation is not held back while the operator reads the
    // warning. The counter is not cleared, and the partial sale stays on screen for another try.
    FTravaDesfazer.reset();
    if (ServicosPedido().PermitirSincronizacaoAutomatica) ServicosPedido().PermitirSincronizacaoAutomatica(true);
    ctx_.Aviso(QStringLiteral("Não foi possivel desfazer a venda parcial!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "aviso", 4);
    ctx_.Registrar(e, "DesfazerVendaParcial", kUnidadeFrmVendaPdvPedidos);
    return;
  }
  // Cleared while the lock is still held, so no synchronisation starts with the undone sale still
  // on the counter.
  LimparDadosVenda();
  FocarCampoBusca();
  FTravaDesfazer.reset();
  if (ServicosPedido().PermitirSincronizacaoAutomatica) ServicosPedido().PermitirSincronizacaoAutomatica(true);
  // Sent only after the release; the main thread would otherwise keep the lock while the workers
  // ask the server and upload.
  SincronizarPedidoAtualizado(pedido);
}

// Chains two workers: the first asks whether the server answers, and its continuation either warns
// or starts the second, which sends the order behind the waiting overlay.
void TFrmVendaPdv::SincronizarPedidoAtualizado(const QString& AIdpk) {
  // The order stays marked for upload: without the server it goes with the next synchronisation.
  if (!ServicosPedido().ServidorOnline) {
    Aviso(QStringLiteral("Dispositivo sem conexão de internet."), "aviso", 6);
    return;
  }
  // The server is asked first (off the main thread); the overlay shows only while the order is sent.
  const QString aberta = venda_.VendaIdpk;
  // Shared by the worker that writes it and the continuation that reads it, since both outlive
  // this method's own variables.
  auto online = std::make_shared<bool>(false);
  QPointer<TFrmVendaPdv> self(this);
  core::TMyThread::Anonymous([online] { *online = ServicosPedido().ServidorOnline(); },
                             [self, online, AIdpk, aberta] {
                               // Only the warning needs the screen; the sending goes on even if
                               // the screen was destroyed meanwhile.
                               if (!*online) {
                                 if (self)
                                   self->Aviso(QString::fromStdString(kv::sync::TextoServidorIndisponivel(
                                                   "Dispositivo sem conexão de internet.")),
                                               "aviso", 6);
                                 return;
                               }
                               ExibirAguardandoTela(QStringLiteral("Enviando atualização pedido origem... Aguarde!"));
                               core::TMyThread::Anonymous(
                                   [AIdpk, aberta] {
                                     // Without the hook the worker does nothing and the overlay is
                                     // closed straight after.
                                     if (ServicosPedido().EnviarVenda) ServicosPedido().EnviarVenda(AIdpk, aberta);
                                   },
                                   [] { FecharAguardandoTela(); });
                             });
}

}  // namespace kv::sale
