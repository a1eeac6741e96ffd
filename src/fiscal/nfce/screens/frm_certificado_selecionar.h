// The system's certificate picker: the certificates of the store (issued to, friendly name, expiry)
// in a list, the PIN of the chosen certificate's token, and the choice. A modal dialog, shown on the
// main thread; closing it or cancelling picks nothing.
#pragma once

#include <QDialog>
#include <vector>

#include "fiscal/component/KrvDFeOpenSSL.h"

class QLineEdit;
class QTableWidget;

namespace kv::nfce {

class TFrmCertificadoSelecionar : public QDialog {
  Q_OBJECT
 public:
  TFrmCertificadoSelecionar(QWidget* pai, const std::vector<kv::fiscal::TOpcaoCertificado>& opcoes,
                            const QString& titulo, const QString& texto);
  // The chosen row's serial and the typed PIN; an empty serial when nothing was chosen.
  kv::fiscal::TEscolhaCertificado Escolha() const;
  QTableWidget* Lista() const { return FLista; }
  QLineEdit* Pin() const { return FPin; }

 private:
  std::vector<kv::fiscal::TOpcaoCertificado> FOpcoes;
  QTableWidget* FLista = nullptr;
  QLineEdit* FPin = nullptr;
};

// Shows the picker and answers the choice (empty when cancelled).
kv::fiscal::TEscolhaCertificado EscolherCertificado(QWidget* pai,
                                                    const std::vector<kv::fiscal::TOpcaoCertificado>& opcoes,
                                                    const QString& titulo, const QString& texto);

}  // namespace kv::nfce
