// Pieces shared by the splash, welcome, sign-in and re-login screens: the brand header and a password
// field with its eye icon (tapping it shows or masks the password).
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <functional>

class QLabel;

class QToolButton;

namespace kv::shell {

// The round brand mark with the program's name under it.
QFrame* CriarCabecalhoMarca(QWidget* parent, const QString& texto, int tamanhoLogo = 77);

// A centred link of the sign-in screens ("Esqueceu sua senha?"); a tap runs `acao`.
QLabel* CriarLinkLogin(const QString& texto, QWidget* parent, std::function<void()> acao);

class TCampoSenha : public QLineEdit {
  Q_OBJECT
 public:
  explicit TCampoSenha(QWidget* parent);
  // rcExibirSenhaClick: flips between shown and masked.
  void AlternarExibicao();
  bool Exibindo() const { return echoMode() == QLineEdit::Normal; }
  QToolButton* BotaoOlho() const { return rcExibirSenha; }

 private:
  void MostrarIconeOlho(const QString& arquivo);
  QToolButton* rcExibirSenha;
};

}  // namespace kv::shell
