// The support screen: contact with the support technicians by the messaging app, a backup of the local
// database, the download pages of the remote-access programs, and the way into the list of
// synchronisation errors. It hides the side menu while shown.
#pragma once

#include "shell/screens/frm_pai.h"

class QLabel;
class QPushButton;

namespace kv::shell {

class TFrmSuporte : public TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmSuporte(QWidget* parent = nullptr);

  void FrameEnter() override;
  void FrameExit() override;

  void btnVoltarClick();
  void btnErrosTap();
  void btnWhatsappTap();
  void rcRustdeskTap();
  void rctAnyDeskTap();
  void rctTeamViewerTap();
  void rctBackupTap();

  QString TextoTelefone() const;

 private:
  QWidget* Cartao(const QString& titulo, const QString& texto, const QString& icone, std::function<void(QWidget*)> tap);
  bool Guardar(QWidget* cartao);

 public:
  // The cards and buttons of the form (owned by their layouts' widgets, as every child).
  QLabel* txPhone = nullptr;
  QPushButton* btnWhatsapp = nullptr;
  QPushButton* btnErros = nullptr;
  QWidget* rctBackup = nullptr;
  QWidget* rcRustdesk = nullptr;
  QWidget* rctAnyDesk = nullptr;
  QWidget* rctTeamViewer = nullptr;
};

}  // namespace kv::shell
