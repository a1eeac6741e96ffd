/*
 * Picks the printing positions for a bank's cheque and spells amounts in Portuguese. Layout text,
 * from a file or from the built-in string, goes through one parser into a vector, which lookups
 * search by bank number before falling back to the default bank. The first lookup triggers the
 * load, and changing the file name only marks the data as stale. Amounts are spelled from the
 * bottom up: groups of three digits, then the whole number, then reais and centavos.
 */
#include "printing/krv_pos_cheques.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "printing/krv_pos_texto.h"

namespace kv::printing {

using texto::Aparar;
using texto::NumeroOu;
using texto::LerPonto;

namespace {

// An empty name, a failed stat and a directory or device all count as absent. A symbolic link to a
// regular file passes, because stat follows links.
bool ArquivoExiste(const std::string& n) {
  struct stat st {};
  return !n.empty() && stat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// An empty KORVESSA_HOME counts as unset. Without HOME the path is relative to the current
// directory. The folder is not created here.
std::string PastaDados() {
  const char* h = std::getenv("KORVESSA_HOME");
  if (h && *h) return h;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/korvessa-local";
}

const char* TKrvPosCheques::TextoPadrao() {
  return R"(; Posições de impressão dos cheques, em milímetros.
; [Cheque]: Dimensao = largura,altura do cheque; BancoPadrao = banco usado quando outro não tem layout.
; Uma seção por banco ([001], [341] ...), cada chave "X,Y":
;   Valor (em algarismos), Extenso (por extenso), Favorecido, Cidade, Dia, Mes (nome do mês),
;   Ano (quatro dígitos) e Complemento (observação ao pé do cheque).
[Cheque]
Dimensao=154,93
BancoPadrao=341

[001]
Nome=BANCO DO BRASIL
Valor=43,63
Extenso=145,60
Favorecido=165,45
Cidade=100,38
Dia=70,38
Mes=55,38
Ano=17,38
Complemento=165,10

[033]
Nome=SANTANDER
Dimensao=165,93
Valor=50,65
Extenso=145,58
Favorecido=165,47
Cidade=95,40
Dia=60,40
Mes=45,40
Ano=14,40
Complemento=165,12

[104]
Nome=CAIXA
Dimensao=165,93
Valor=45,68
Extenso=148,60
Favorecido=165,48
Cidade=103,38
Dia=67,38
Mes=53,38
Ano=14,38
Complemento=165,12

[237]
Nome=BRADESCO
Dimensao=165,93
Valor=46,67
Extenso=150,58
Favorecido=165,45
Cidade=105,38
Dia=67,38
Mes=55,38
Ano=17,38
Complemento=165,14

[341]
Nome=ITAU UNIBANCO
Dimensao=165,93
Valor=45,67
Extenso=150,60
Favorecido=165,47
Cidade=95,40
Dia=60,40
Mes=50,40
Ano=18,40
Complemento=165,10

[389]
Nome=MERCANTIL
Dimensao=165,93
Valor=45,65
Extenso=150,60
Favorecido=165,45
Cidade=113,38
Dia=56,38
Mes=45,38
Ano=13,38
Complemento=165,12

[399]
Nome=HSBC
Dimensao=165,93
Valor=45,68
Extenso=145,60
Favorecido=165,47
Cidade=90,40
Dia=60,40
Mes=50,40
Ano=17,40
Complemento=165,10

[748]
Nome=SICREDI
Dimensao=165,93
Valor=45,67
Extenso=155,60
Favorecido=165,48
Cidade=100,41
Dia=70,41
Mes=57,41
Ano=20,41
Complemento=165,13

[756]
Nome=SICOOB
Dimensao=165,93
Valor=43,65
Extenso=145,60
Favorecido=165,50
Cidade=105,42
Dia=67,42
Mes=55,42
Ano=23,42
Complemento=165,15
)";
}

TKrvPosCheques::TKrvPosCheques() : fileName_(PastaDados() + "/KrvPosCheque.ini") {}

// The existence check comes first, so even the current name throws once its file is gone. An empty
// name is accepted and makes the next load use the built-in layouts.
void TKrvPosCheques::SetFileName(const std::string& nome) {
  if (!nome.empty() && !ArquivoExiste(nome)) throw EPosPrinterException("Arquivo: " + nome + " não encontrado");
  if (nome == fileName_) return;
  fileName_ = nome;
  carregado_ = false;
}

// Leaves carregado_ as it is, so a lookup after clearing loaded data searches the empty list and
// does not read the file again.
void TKrvPosCheques::Clear() {
  itens_.clear();
  Dimensao = TKrvPoint{154, 93};
  BancoPadrao = 0;
}

// The reference points into the vector, so a later Add or Clear can invalidate it.
TKrvPosCheque& TKrvPosCheques::Add() {
  itens_.emplace_back();
  return itens_.back();
}

// Replaces what was loaded before. Unknown keys and lines without '=' are skipped, and when a bank
// has two sections, lookups return the first.
void TKrvPosCheques::LoadFromText(const std::string& ini) {
  Clear();
  std::istringstream in(ini);
  std::string linha, secao;
  TKrvPosCheque* atual = nullptr;
  bool ehBanco = false;
  bool temDimensao = false;
  while (std::getline(in, linha)) {
    linha = Aparar(linha);
    if (linha.empty() || linha[0] == ';') continue;
    if (linha.front() == '[' && linha.back() == ']') {
      secao = Aparar(linha.substr(1, linha.size() - 2));
      const int32_t banco = NumeroOu(secao, 0);
      ehBanco = banco > 0;
      // Dropping the previous bank here keeps the keys of a section that is not a positive number
      // from overwriting that bank's layout.
      atual = nullptr;
      if (ehBanco) {
        // The pointer stays valid while the section is read, because the next Add happens at
        // another bank header, which replaces it.
        atual = &Add();
        atual->CodBanco = banco;
      }
      continue;
    }
    size_t eq = linha.find('=');
    if (eq == std::string::npos) continue;
    std::string chave = Aparar(linha.substr(0, eq)), valor = Aparar(linha.substr(eq + 1));
    std::string k;
    // Keys and section names are compared in lower case, so "DIMENSAO" works like "Dimensao";
    // values keep their case.
    for (char c : chave) k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    std::string s;
    for (char c : secao) s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (s == "cheque") {
      if (k == "dimensao") {
        Dimensao = LerPonto(valor);
        temDimensao = true;
      }
      else if (k == "bancopadrao") BancoPadrao = NumeroOu(valor, 0);
    } else if (atual) {
      if (k == "nome") atual->Nome = valor;
      else if (k == "valor") atual->Valor = LerPonto(valor);
      else if (k == "extenso") atual->Extenso = LerPonto(valor);
      else if (k == "favorecido") atual->Favorecido = LerPonto(valor);
      else if (k == "cidade") atual->Cidade = LerPonto(valor);
      else if (k == "dia") atual->Dia = LerPonto(valor);
      else if (k == "mes") atual->Mes = LerPonto(valor);
      else if (k == "ano") atual->Ano = LerPonto(valor);
      else if (k == "complemento") atual->Complemento = LerPonto(valor);
    }
  }
  // Like every other position, a cheque size the layout text does not give reads as 0,0.
  if (!temDimensao) Dimensao = TKrvPoint{0, 0};
  // The default must name a loaded layout or the fallback in FindPosCheque finds nothing. With
  // layouts for 33 and 104 and BancoPadrao=341, the first one, 33, becomes the default.
  bool temPadrao = false;
  for (const auto& c : itens_)
    if (c.CodBanco == BancoPadrao) temPadrao = true;
  if (!temPadrao) {
    if (!itens_.empty()) {
      BancoPadrao = itens_.front().CodBanco;
    } else {
      BancoPadrao = 0;
      TKrvPosCheque p;
      p.Nome = "PADRAO";
      p.Valor = {43, 63};
      p.Extenso = {145, 60};
      p.Favorecido = {165, 45};
      p.Cidade = {100, 38};
      p.Dia = {70, 38};
      p.Mes = {55, 38};
      p.Ano = {17, 38};
      p.Complemento = {165, 10};
      itens_.insert(itens_.begin(), p);
    }
  }
  carregado_ = true;
}

// A file that exists is used alone: banks it lacks are not filled in from the built-in text, and
// an empty file yields just the "PADRAO" layout.
void TKrvPosCheques::Load() {
  if (ArquivoExiste(fileName_)) {
    std::ifstream f(fileName_, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    LoadFromText(ss.str());
  } else {
    LoadFromText(TextoPadrao());
  }
}

// The pointer refers to an element of the vector, so it goes stale with the next load, Clear or
// Add. Null means the bank has no layout and the fallback was refused or found none.
const TKrvPosCheque* TKrvPosCheques::FindPosCheque(int32_t codBanco, bool usaPadrao) {
  if (!carregado_) Load();
  for (const auto& c : itens_)
    if (c.CodBanco == codBanco) return &c;
  if (!usaPadrao) return nullptr;
  for (const auto& c : itens_)
    if (c.CodBanco == BancoPadrao) return &c;
  return nullptr;
}

namespace {

const char* kUnidades[] = {"",      "um",      "dois",     "três",      "quatro",   "cinco",   "seis",
                           "sete",  "oito",    "nove",     "dez",       "onze",     "doze",    "treze",
                           "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
const char* kDezenas[] = {"", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
const char* kCentenas[] = {"",           "cento",      "duzentos",  "trezentos", "quatrocentos",
                           "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};

// Takes 0 to 999, with 0 giving an empty string. Exactly 100 is "cem", while 121 uses the table
// and becomes "cento e vinte e um".
std::string Trinca(int n) {
  if (n == 100) return "cem";
  std::string r;
  int c = n / 100, d = n % 100;
  if (c) r = kCentenas[c];
  if (d) {
    if (!r.empty()) r += " e ";
    if (d < 20) {
      r += kUnidades[d];
    } else {
      r += kDezenas[d / 10];
      if (d % 10) r += std::string(" e ") + kUnidades[d % 10];
    }
  }
  return r;
}

// Splits a non-negative number into groups of three digits, lowest first, and spells them from the
// highest down. 2000015 gives the groups 15, 0, 2 and so "dois milhões e quinze". The name tables
// end at trillions, so the number must stay below 10^15.
std::string Inteiros(long long n) {
  if (n == 0) return "zero";
  static const char* kSing[] = {"", "mil", "milhão", "bilhão", "trilhão"};
  static const char* kPlur[] = {"", "mil", "milhões", "bilhões", "trilhões"};
  std::vector<int> grupos;
  while (n > 0) {
    grupos.push_back(static_cast<int>(n % 1000));
    n /= 1000;
  }
  std::vector<std::string> partes;
  for (int i = static_cast<int>(grupos.size()) - 1; i >= 0; --i) {
    int g = grupos[i];
    if (!g) continue;
    std::string p;
    if (i == 1 && g == 1) p = "mil";
    else {
      p = Trinca(g);
      if (i > 0) p += std::string(" ") + (g == 1 ? kSing[i] : kPlur[i]);
    }
    partes.push_back(p);
  }
  std::string r;
  for (size_t k = 0; k < partes.size(); ++k) {
    if (k) {
      // "e" before the last group when it is below a hundred or a round hundred.
      int ultimo = grupos[0];
      // A zero lowest group adds no part, so the last part is then a higher group and takes a
      // plain space: 1200000 is "um milhão duzentos mil".
      bool ultimaParte = k == partes.size() - 1 && ultimo != 0;
      r += (ultimaParte && (ultimo < 100 || ultimo % 100 == 0)) ? " e " : " ";
    }
    r += partes[k];
  }
  return r;
}

}  // namespace

// The sign is dropped, and rounding to whole centavos comes before the split, so 19.999 becomes
// 2000 centavos and reads "vinte reais".
std::string ValorPorExtenso(double valor) {
  if (valor < 0) valor = -valor;
  long long centavosTotais = std::llround(valor * 100.0);
  long long reais = centavosTotais / 100;
  int centavos = static_cast<int>(centavosTotais % 100);
  std::string r;
  if (reais > 0) {
    r = Inteiros(reais);
    // An exact multiple of a million takes "de": 2000000 is "dois milhões de reais", but 2000001
    // is "dois milhões e um reais".
    bool milhaoRedondo = reais >= 1000000 && reais % 1000000 == 0;
    r += milhaoRedondo ? " de reais" : (reais == 1 ? " real" : " reais");
  }
  if (centavos > 0) {
    if (!r.empty()) r += " e ";
    r += Trinca(centavos) + (centavos == 1 ? " centavo" : " centavos");
  }
  if (r.empty()) r = "zero real";
  return r;
}

// Characters other than digits are skipped, so separators do not matter: "<0339" collects "033"
// and returns 33. Fewer than three digits give -1.
int32_t BancoDoCMC7(const std::string& linha) {
  std::string d;
  for (char c : linha)
    if (c >= '0' && c <= '9') {
      d.push_back(c);
      if (d.size() == 3) return std::stoi(d);
    }
  return -1;
}

}  // namespace kv::printing
