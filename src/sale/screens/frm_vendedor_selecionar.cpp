#include "sale/screens/frm_vendedor_selecionar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/classe_empresa.h"
#include "core/mensagens_erro.h"
#include "sale/classe_venda.h"
#include "sale/screens/telas_cadastro.h"
#include "sale/vendedores.h"

namespace kv::sale {

namespace {
constexpr int kPagina = 15;
const char* kUnidadeFrmVendedorSelecionar = "uFrmVendedorSelecionar";
}  // namespace

TFrmVendedorSelecionar::TFrmVendedorSelecionar(ContextoVenda& ctx, TVenda& venda, QWidget* parent)
    : TFrmPai(parent), ctx_(ctx), venda_(venda) {
  setObjectName(QStringLiteral("FrmVendedorSelecionar"));
  btnCancelar = new QPushButton(ComAtalho(QStringLiteral("Voltar"), core::Empresa().AtalhosGerais().AtalhoVoltar), Cartao());
  btnCancelar->setObjectName(QStringLiteral("btnVoltar"));
  CabecalhoTela(Conteudo(), Cartao(), QStringLiteral("Vendedor selecionado"), {btnCancelar});
  txtNomeVendedor = new QLabel(Cartao());
  txtNomeVendedor->setObjectName(QStringLiteral("textoDestaque"));
  Conteudo()->addWidget(txtNomeVendedor);

  auto* busca = new QHBoxLayout;
  edtBuscar = CampoTexto(Cartao(), "edtBuscarCadastro");
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo nome do vendedor"));
  edtBuscar->setClearButtonEnabled(true);
  auto* btnBuscar = new QPushButton(QStringLiteral("Buscar"), Cartao());
  btnBuscar->setObjectName(QStringLiteral("btnPrimario"));
  busca->addWidget(edtBuscar, 1);
  busca->addWidget(btnBuscar);
  Conteudo()->addLayout(busca);

  lbVendedores = ListaCartoes(Cartao(), {QStringLiteral("Nome"), QStringLiteral("Email")}, 0);
  Conteudo()->addWidget(lbVendedores, 1);
  rcNenhumRegistro = new QLabel(QStringLiteral("Ops,\nnenhum vendedor foi encontrado."), Cartao());
  rcNenhumRegistro->setObjectName(QStringLiteral("subtituloTela"));
  rcNenhumRegistro->setAlignment(Qt::AlignCenter);
  Conteudo()->addWidget(rcNenhumRegistro);
  auto* dica = new QLabel(
      QStringLiteral("Clique uma vez no vendedor ou selecione pelas setas do teclado e pressione a tecla \"Enter\""), Cartao());
  dica->setObjectName(QStringLiteral("textoSecundario"));
  Conteudo()->addWidget(dica);

  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, [this] { Buscar(); });
  auto reiniciar = [this] {
    tmBuscar->stop();
    tmBuscar->start();
  };
  connect(edtBuscar, &QLineEdit::returnPressed, this, reiniciar);
  connect(btnBuscar, &QPushButton::clicked, this, reiniciar);
  connect(btnCancelar, &QPushButton::clicked, this, [this] { Voltar(); });
  connect(lbVendedores, &QTableWidget::cellClicked, this, [this](int r, int) { Escolher(r); });
  connect(lbVendedores->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v == lbVendedores->verticalScrollBar()->maximum() && lbVendedores->rowCount() % kPagina == 0 &&
        lbVendedores->rowCount() > 0)
      ListarPagina();
  });
  lbVendedores->installEventFilter(this);
  edtBuscar->installEventFilter(this);
}

void TFrmVendedorSelecionar::SetParams(const kv::shell::Json& params) {
  if (!params.is_object()) return;
  FModo = QString::fromStdString(params.value("modo", std::string()));
  FAcao = QString::fromStdString(params.value("acao", std::string()));
  txtNomeVendedor->setText(venda_.VendedorNome.isEmpty() ? QStringLiteral("Nenhum vendedor informado") : venda_.VendedorNome);
}

void TFrmVendedorSelecionar::FrameEnter() {
  escolhendo_ = false;
  Buscar();
  if (lbVendedores->rowCount() > 0) lbVendedores->setFocus();
  else edtBuscar->setFocus();
}

void TFrmVendedorSelecionar::FrameExit() {
  tmBuscar->stop();
  lbVendedores->setRowCount(0);
}

void TFrmVendedorSelecionar::Buscar() {
  tmBuscar->stop();
  lbVendedores->setRowCount(0);
  ListarPagina();
  if (lbVendedores->rowCount() > 0) {
    lbVendedores->selectRow(0);
    lbVendedores->setFocus();
  } else {
    edtBuscar->selectAll();
    edtBuscar->setFocus();
  }
}

void TFrmVendedorSelecionar::ListarPagina() {
  try {
    const auto linhas = ListarVendedores(ctx_, edtBuscar->text(), lbVendedores->rowCount(), kPagina);
    for (const auto& v : linhas) {
      const int r = lbVendedores->rowCount();
      lbVendedores->insertRow(r);
      auto* nome = new QTableWidgetItem(v.Nome);
      nome->setData(Qt::UserRole, v.Idpk);
      lbVendedores->setItem(r, 0, nome);
      lbVendedores->setItem(r, 1, new QTableWidgetItem(v.Email));
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarVendedores", kUnidadeFrmVendedorSelecionar);
  }
  rcNenhumRegistro->setVisible(lbVendedores->rowCount() == 0);
}

void TFrmVendedorSelecionar::Escolher(int linha) {
  if (escolhendo_ || linha < 0 || linha >= lbVendedores->rowCount()) return;
  const QString id = lbVendedores->item(linha, 0)->data(Qt::UserRole).toString();
  const QString nome = lbVendedores->item(linha, 0)->text();
  if (id.isEmpty()) return;
  escolhendo_ = true;  // a second tap or Enter before the route changes chooses nothing more
  try {
    AtualizarVendedorVenda(ctx_, venda_, id, nome);
  } catch (const std::exception& e) {
    escolhendo_ = false;
    ctx_.Registrar(e, "AtualizarVendedorVenda", kUnidadeFrmVendedorSelecionar);
    ctx_.Aviso(QStringLiteral("Não foi possível alterar o vendedor da venda.\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    return;
  }
  if (FAcao == QLatin1String("vendedor_alteracao_final_venda")) {
    VoltarRota("ROUTE/VENDAPAGAMENTO", {{"modo", FModo.toStdString()}, {"acao", "vendedor_alteracao_final_venda"}});
  } else {
    FAcao = QStringLiteral("vendedor_alteracao");
    VoltarRota("ROUTE/VENDAPDV", {{"modo", FModo.toStdString()}, {"acao", "vendedor_alteracao"}});
  }
}

void TFrmVendedorSelecionar::Voltar() {
  VoltarRota(FAcao == QLatin1String("vendedor_alteracao_final_venda") ? "ROUTE/VENDAPAGAMENTO" : "ROUTE/VENDAPDV",
             kv::shell::Json());
}

bool TFrmVendedorSelecionar::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Escape) {
      if (o == lbVendedores) {
        edtBuscar->selectAll();
        edtBuscar->setFocus();
      } else {
        Voltar();
      }
      return true;
    }
    if (o == lbVendedores && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
      Escolher(lbVendedores->currentRow());
      return true;
    }
    if (o == edtBuscar && k == Qt::Key_Down && lbVendedores->rowCount() > 0) {
      lbVendedores->setFocus();
      lbVendedores->selectRow(0);
      return true;
    }
  }
  return TFrmPai::eventFilter(o, e);
}

}  // namespace kv::sale
