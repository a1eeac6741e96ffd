// The toast's rules: the title and icon of each kind, where it goes, and how tall it grows.
// Kinds compare exactly ("Erro" is not "erro"); an unknown kind is a warning ("Aviso!"); an unknown
// position leaves the toast where it was; a message that needs more lines grows the card downwards.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

namespace kv::shell {

enum class TToastIcone { Sucesso, Erro, Aviso, Informacao };

struct TToastTipo {
  QString titulo;
  TToastIcone icone;
};

TToastTipo ToastPorTipo(const QString& tipo);

// Top-left corner of the toast for a position name, or nothing for an unknown name.
std::optional<QPoint> PosicaoToast(const QString& posicao, QSize janela, QSize toast);

// Card height: the design height, plus what the word-wrapped message needs beyond its own box.
int AlturaToast(int alturaMedidaMensagem, int alturaCaixaMensagem, int alturaBase = 110);

constexpr int kToastLargura = 400;
constexpr int kToastAltura = 110;

}  // namespace kv::shell
