/*
 * Shows a modal table of certificates with a PIN field and returns the chosen serial together with
 * the typed PIN. EscolherCertificado runs the dialog and then asks Escolha for the answer, which
 * depends on the dialog having been accepted. The link between table and data is the row number:
 * row i shows option i of the copied list, so the rows must keep the order they were filled in.
 */
#include "fiscal/nfce/screens/frm_certificado_selecionar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/formato_br.h"
#include "fiscal/model/KrvUtil.h"

namespace kv::nfce {

namespace {

// Drops the time of day: 7 March 2030 at 23:59 reads "07/03/2030". A date that QDate finds invalid
// gives an empty cell.
QString Validade(kv::fiscal::TDateTime dt) {
  const auto p = kv::fiscal::DecodeDateTime(dt);
  return QDate(p.year, p.month, p.day).toString(QStringLiteral("dd/MM/yyyy"));
}

}  // namespace

// The options are copied into FOpcoes because Escolha reads them after the dialog has closed. The
// table is left unsorted; turning sorting on would break the match between row and option, and the
// wrong serial would be returned.
TFrmCertificadoSelecionar::TFrmCertificadoSelecionar(QWidget* pai,
                                                     const std::vector<kv::fiscal::TOpcaoCertificado>& opcoes,
                                                     const QString& titulo, const QString& texto)
    : QDialog(pai), FOpcoes(opcoes) {
  setObjectName(QStringLiteral("frmCertificadoSelecionar"));
  setWindowTitle(titulo);
  setModal(true);
  setMinimumSize(720, 420);
  auto* l = new QVBoxLayout(this);
  auto* t = new QLabel(titulo, this);
  t->setObjectName(QStringLiteral("textoDestaque"));
  l->addWidget(t);
  l->addWidget(new QLabel(texto, this));

  FLista = new QTableWidget(static_cast<int>(opcoes.size()), 3, this);
  FLista->setObjectName(QStringLiteral("lstCertificados"));
  FLista->setHorizontalHeaderLabels({QStringLiteral("Emitido para"), QStringLiteral("Nome amigável"),
                                     QStringLiteral("Válido até")});
  FLista->verticalHeader()->hide();
  FLista->setSelectionBehavior(QAbstractItemView::SelectRows);
  FLista->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are read-only, which also leaves the double click free to jump to the PIN.
  FLista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FLista->verticalHeader()->setDefaultSectionSize(44);
  FLista->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  FLista->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  FLista->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  for (int i = 0; i < static_cast<int>(opcoes.size()); ++i) {
    const auto& o = opcoes[static_cast<size_t>(i)];
    QString emitido = QString::fromStdString(o.EmitidoPara);
    // The CNPJ is appended only when there is one, so no dash is left hanging after the name.
    if (!o.CNPJ.empty()) emitido += QStringLiteral(" — ") + QString::fromStdString(o.CNPJ);
    FLista->setItem(i, 0, new QTableWidgetItem(emitido));
    FLista->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(o.NomeAmigavel)));
    FLista->setItem(i, 2, new QTableWidgetItem(Validade(o.Validade)));
  }
  // The first row starts selected, so a PIN and Enter are enough when it is the right one. With no
  // options the current row stays at -1.
  if (!opcoes.empty()) FLista->selectRow(0);
  l->addWidget(FLista, 1);
  if (opcoes.empty()) {
    // An empty list says why there is nothing to choose.
    auto* vazio = new QLabel(QStringLiteral("Nenhum certificado com chave privada foi encontrado nos tokens do sistema. "
                                            "Conecte o token do certificado e tente novamente."),
                             this);
    vazio->setObjectName(QStringLiteral("lblSemCertificados"));
    vazio->setWordWrap(true);
    l->addWidget(vazio);
  }

  l->addWidget(new QLabel(QStringLiteral("PIN do token (senha do certificado):"), this));
  FPin = new QLineEdit(this);
  FPin->setObjectName(QStringLiteral("edtPinToken"));
  FPin->setEchoMode(QLineEdit::Password);
  FPin->setMinimumHeight(44);
  l->addWidget(FPin);

  auto* h = new QHBoxLayout();
  h->addStretch(1);
  auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  cancelar->setObjectName(QStringLiteral("btnCancelar"));
  auto* selecionar = new QPushButton(QStringLiteral("Selecionar"), this);
  selecionar->setObjectName(QStringLiteral("btnSelecionar"));
  // As the default button it also answers Enter typed in the PIN field.
  selecionar->setDefault(true);
  for (auto* b : {cancelar, selecionar}) b->setMinimumSize(140, 44);
  h->addWidget(cancelar);
  h->addWidget(selecionar);
  l->addLayout(h);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  // With no current row, as in an empty list, the click does nothing and the dialog stays open.
  connect(selecionar, &QPushButton::clicked, this, [this] {
    if (FLista->currentRow() >= 0) accept();
  });
  // A double click does not accept: it leads to the PIN, which is still to be typed.
  connect(FLista, &QTableWidget::cellDoubleClicked, this, [this] { FPin->setFocus(); });
}

// Answers a default-constructed choice unless the dialog was accepted with a valid row. The result
// has to be tested because the first row is selected from the start: after a cancel there is still
// a current row. A blank PIN is passed on as typed.
kv::fiscal::TEscolhaCertificado TFrmCertificadoSelecionar::Escolha() const {
  kv::fiscal::TEscolhaCertificado e;
  const int linha = FLista->currentRow();
  if (result() != QDialog::Accepted || linha < 0 || linha >= static_cast<int>(FOpcoes.size())) return e;
  e.NumeroSerie = FOpcoes[static_cast<size_t>(linha)].NumeroSerie;
  e.Senha = FPin->text().toStdString();
  return e;
}

kv::fiscal::TEscolhaCertificado EscolherCertificado(QWidget* pai,
                                                    const std::vector<kv::fiscal::TOpcaoCertificado>& opcoes,
                                                    const QString& titulo, const QString& texto) {
  // The dialog lives on the stack: exec blocks until it closes, and the choice is built before the
  // dialog and its fields are destroyed.
  TFrmCertificadoSelecionar d(pai, opcoes, titulo, texto);
  d.exec();
  return d.Escolha();
}

}  // namespace kv::nfce
