// posprinter-dump: reads text in the receipt tag language from standard input and prints the bytes
// the receipt-printer driver would send for a printer model, as upper-case hex pairs separated by
// spaces.
//
//   posprinter-dump --model N [--columns C] [--spacing S] [--lines-between L]
//                   [--codepage utf8|cp850|cp437|cp860|cp1252|none] [--tags] < tagged.txt
//
// N is the model's number (0 text, 1 Epson, 2 Bematech, 3 Daruma, 4 Elgin, 5 Diebold, 6 ESC/P2,
// 7 CustomPos, 8 Star, 9 ZJiang, 10 GPrinter, 11 Datecs, 12 Sunmi). --tags prints the tag listing
// instead. Defaults are the program's own settings: 48 columns, spacing 0, 5 lines between receipts,
// UTF-8.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "printing/krv_pos_printer.h"

using namespace kv::printing;

namespace {

int Uso(const char* msg) {
  std::cerr << "posprinter-dump: " << msg << "\n"
            << "uso: posprinter-dump --model N [--columns C] [--spacing S] [--lines-between L] "
               "[--codepage utf8|cp850|cp437|cp860|cp1252|none] [--tags] < texto\n";
  return 2;
}

bool Numero(const char* s, int minimo, int maximo, int& v) {
  char* fim = nullptr;
  long x = std::strtol(s, &fim, 10);
  if (!*s || *fim || x < minimo || x > maximo) return false;
  v = static_cast<int>(x);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int modelo = -1, colunas = 48, espaco = 0, linhas = 5;
  bool listar = false;
  TKrvPosPaginaCodigo pagina = TKrvPosPaginaCodigo::pcUTF8;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto valor = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--tags") {
      listar = true;
      continue;
    }
    const char* v = valor();
    if (!v) return Uso(("falta o valor de " + a).c_str());
    if (a == "--model") {
      if (!Numero(v, 0, 12, modelo)) return Uso("modelo inválido (0 a 12)");
    } else if (a == "--columns") {
      if (!Numero(v, 1, 1000, colunas)) return Uso("colunas inválidas");
    } else if (a == "--spacing") {
      if (!Numero(v, 0, 255, espaco)) return Uso("espaçamento inválido (0 a 255)");
    } else if (a == "--lines-between") {
      if (!Numero(v, 0, 1000, linhas)) return Uso("linhas entre cupons inválidas");
    } else if (a == "--codepage") {
      std::string c = v;
      if (c == "utf8") pagina = TKrvPosPaginaCodigo::pcUTF8;
      else if (c == "cp850") pagina = TKrvPosPaginaCodigo::pc850;
      else if (c == "cp437") pagina = TKrvPosPaginaCodigo::pc437;
      else if (c == "cp860") pagina = TKrvPosPaginaCodigo::pc860;
      else if (c == "cp1252") pagina = TKrvPosPaginaCodigo::pc1252;
      else if (c == "cp852") pagina = TKrvPosPaginaCodigo::pc852;
      else if (c == "none") pagina = TKrvPosPaginaCodigo::pcNone;
      else return Uso("página de código inválida");
    } else {
      return Uso(("opção desconhecida: " + a).c_str());
    }
  }
  try {
    TKrvPosPrinter p;
    if (listar) {
      std::vector<std::string> l;
      p.RetornarTags(l, true);
      for (std::string s : l) {
        for (char& c : s)
          if (c == '\n') c = ' ';  // one line per tag
        std::cout << s << "\n";
      }
      return 0;
    }
    if (modelo < 0) return Uso("informe --model");
    p.SetModelo(static_cast<TKrvPosPrinterModelo>(modelo));
    p.ColunasFonteNormal = colunas;
    p.EspacoEntreLinhas = static_cast<uint8_t>(espaco);
    p.LinhasEntreCupons = linhas;
    p.PaginaDeCodigo = pagina;
    p.SetPorta("SINK:");
    p.Ativar();
    std::string texto((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    p.Buffer().SetText(texto);
    p.Imprimir();
    const ByteString& bytes = p.Device().Sink().Recebido;
    static const char* kHex = "0123456789ABCDEF";
    std::string saida;
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (i) saida.push_back(' ');
      saida.push_back(kHex[b >> 4]);
      saida.push_back(kHex[b & 15]);
    }
    std::cout << saida << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "posprinter-dump: " << e.what() << "\n";
    return 1;
  }
}
