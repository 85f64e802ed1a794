#pragma once
// Sections: one run of document text, as a parser found it between two
// pieces of markup, cut into items (see words.h).
//
// A section numbers its real words within the document, records where
// sentences and paragraphs end, carries the hit marks that the query tree
// sets on its words, and produces its text with the hits marked. The indexer
// reads its real words in order; the highlighter prints its marked contents.
//
// Cutting:
//   - a byte is a word character when the section's language pack says so,
//     white space when it is an ASCII blank, tab, line feed, vertical tab,
//     form feed or carriage return, and an other character else;
//   - adjacent non-space runs join into a compound word, but a compound of
//     just two runs where one is not a word ("word." or "(word") is split
//     into two items, so "Hello, world." gives 'Hello' ',' ' ' 'world' '.',
//     while "e-mail", "3.14" and "U.S.A." stay single compound words;
//   - an item whose last run holds '.', '!' or '?' ends a sentence; a white
//     space run holding a line break ends a sentence and a paragraph when
//     break-on-newline is set (the default).
// A sentence or paragraph end is recorded as the section index of the word
// that follows it (last real word before the end + 1).
//
// Threads: a section is used by one thread at a time; it takes no lock.
#include <functional>
#include <string>
#include <vector>

#include "support/text/language_pack.h"
#include "support/text/words.h"

// The parser framework's output, which prints sections in document order.
class VornOutput;

class VornSection {
 public:
  // Upper bounds of an expression (MakeExpression).
  static constexpr int kExpressionWords = 16;
  static constexpr int kExpressionLength = 255;
  // Stands for a blank inside an expression, and ends a one-word expression.
  static constexpr char kExpressionBlank = '\xA0';

  // A null pack means the built-in default pack.
  VornSection();
  VornSection(VornOutput* output, std::string text, VornLangPackPtr langPack = nullptr);
  VornSection(VornOutput* output, const char* text, VornLangPackPtr langPack = nullptr);
  // Copies another section with its words.
  explicit VornSection(const VornSection* other);
  VornSection(const VornSection& other);
  VornSection& operator=(const VornSection& other);
  virtual ~VornSection();

  // --- overridable steps --------------------------------------------------

  // Cuts the contents into items and records sentence and paragraph ends.
  // Drops a previous parse, the marked contents and the marked flag.
  virtual void ParseContents();
  // Builds the marked contents and sets the marked flag. The base marks
  // nothing: its marked contents are the contents. Handlers insert their
  // highlight marks and anchors.
  virtual void MarkContents();
  // The contents from the start of word firstWord (0 when negative) to the
  // end of word lastWord (the last word when beyond it); empty without words.
  virtual std::string GetPartMarkContents(int firstWord, int lastWord);
  // Unparsed: the contents, cut to maxLength characters unless it is -1.
  // Parsed: MakeWordFromContents(-1, maxLength, nullptr).
  virtual std::string GetTextContents(int maxLength);
  // Called by the last UnLock. With an output, the output prints what it
  // can; without one the section deletes itself (so a section that is
  // locked without an output must live on the heap).
  virtual void OnFree();
  // The class of a byte: word characters, other characters, white space, or
  // Compound for the terminating NUL.
  virtual VornWord::WordType CharType(unsigned char c) const;
  // Cuts one run of one character type at the cursor and advances the
  // cursor past it; null at the terminating NUL. type receives the class of
  // the character where the run stopped (the next run's). The run's start is
  // 0; the caller places it.
  virtual VornWord* CreateWord(const char*& cursor, VornWord::WordType& type);
  // Takes the other section's output, pack, contents, positions, break flag
  // and highlight count; the lock count becomes 0. With withWords set and a
  // parsed source the items are copied (CreateCopyWord) and the contents are
  // rebuilt from their texts; a marked source is marked again.
  virtual void CopySection(const VornSection& source, int withWords);
  // A copy of word (and its parts) for this section at offset; text
  // receives the copy's text, which the caller appends to the contents.
  virtual VornWord* CreateCopyWord(const VornWord& word, std::string& text, int offset);
  // Marks the section's share of each word that a page shows as one across
  // the markup at the section's edges, and of each piece of such a word
  // (ForEachWordPiece), whose index form `matches` accepts and that is none
  // of the section runs' own words: the share of the section where the
  // word begins is marked, the shares of the sections it goes on into are
  // marked as its continuation (one hit). The base knows no such word.
  virtual void MarkJoinedWords(const std::function<bool(const std::string&)>& /*matches*/) {}
  // The section has a share of such a word (it may have no word of its
  // own, as "." in "a<span>.</span>b", and still be marked).
  virtual bool HasJoinedWords() const { return false; }
  // MarkJoinedWords marked a hit on such a word that goes on into the next
  // section: an extract that ends with this section shows the hit cut.
  virtual bool HitGoesOn() const { return false; }
  // Adds the index form of each such word (and piece) that begins in the
  // section and is none of its runs' own words: the words a search finds
  // here beyond the section's own. The base knows no such word.
  virtual void AppendJoinedForms(std::vector<std::string>& /*forms*/) const {}

  // --- text ---------------------------------------------------------------

  // The marked contents when the marked flag is set, else the contents.
  const std::string& GetContents() const { return m_marked ? m_markedContents : m_contents; }
  const std::string& GetRawContents() const { return m_contents; }
  int GetContentsLength() const { return static_cast<int>(m_contents.size()); }
  bool IsContentsEmpty() const { return m_contents.empty(); }
  // No real words (parses first when needed).
  bool IsEmpty();
  bool IsParsed() const { return m_parsed != 0; }
  bool IsMarked() const { return m_marked != 0; }

  // --- locking (the query tree and the highlight collector hold sections)
  void Lock() { ++m_lockCount; }
  // Subtracts 1; at a count below 1 calls OnFree, which may delete this.
  void UnLock();
  bool IsLocked() const { return m_lockCount > 0; }

  // --- walking (the first-word and first-item calls parse when needed) ----
  VornWord* GetFirstWord();
  VornWord* GetNextWord(const VornWord* word) const;
  VornWord* GetLastWord() const { return m_words.empty() ? nullptr : m_words.back(); }
  VornWord* GetWordAt(int i) const;
  int GetWordCount() const { return static_cast<int>(m_words.size()); }
  const std::vector<VornWord*>& GetWords() const { return m_words; }
  VornWord* GetFirstItem();
  VornWord* GetNextItem(const VornWord* item) const;
  VornWord* GetLastItem() const { return m_items.empty() ? nullptr : m_items.back(); }
  VornWord* GetItemAt(int i) const;
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  const std::vector<VornWord*>& GetItems() const { return m_items; }

  // --- positions at the section's start, given by the parser --------------
  void SetOutput(VornOutput* output) { m_output = output; }
  VornOutput* GetOutput() const { return m_output; }
  const VornLangPack& GetLangPack() const { return *m_langPack; }
  const VornLangPackPtr& GetLangPackPtr() const { return m_langPack; }
  void SetWordPosition(int n) { m_wordPosition = n; }
  void SetSentencePosition(int n) { m_sentencePosition = n; }
  void SetParagraphPosition(int n) { m_paragraphPosition = n; }
  void SetWordInSentencePosition(int n) { m_startWordInSentence = m_wordInSentence = n; }
  void SetWordInParagraphPosition(int n) { m_startWordInParagraph = m_wordInParagraph = n; }
  void SetSentenceInParagraphPosition(int n) {
    m_startSentenceInParagraph = m_sentenceInParagraph = n;
  }
  void SetBreakOnNewLine(int on) { m_breakOnNewLine = on; }
  void SetMarked(int marked) { m_marked = marked; }
  void SetInitialHighlightCount(int n) { m_highlightCount = n; }
  int GetWordPosition() const { return m_wordPosition; }
  int GetSentencePosition() const { return m_sentencePosition; }
  int GetParagraphPosition() const { return m_paragraphPosition; }
  int GetCurrentHighlightCount() const { return m_highlightCount; }
  int GetBreakOnNewLine() const { return m_breakOnNewLine; }

  // --- numbers of a real word of this section -----------------------------
  // Document word number: word position + the word's index.
  int GetWordNumber(const VornWord* word) const;
  // Sentence position + the sentence ends at or before the word.
  int GetWordSentence(const VornWord* word) const;
  int GetWordParagraph(const VornWord* word) const;
  // Index of the word in its sentence (0 for the first word of a sentence).
  int GetWordInSentence(const VornWord* word) const;
  int GetWordInParagraph(const VornWord* word) const;
  int GetSentenceInParagraph(const VornWord* word) const;
  // The word begins a sentence: a sentence end lies right before it; for the
  // section's first word, when parsing left the running word-in-sentence
  // count at 0.
  bool IsWordStartingSentence(const VornWord* word) const;
  bool IsWordStartingParagraph(const VornWord* word) const;

  // --- the state at the section's end -------------------------------------
  int GetLastWordNumber() const { return m_wordPosition + GetWordCount() - 1; }
  int GetLastSentenceNumber() const {
    return m_sentencePosition + static_cast<int>(m_sentenceEnds.size());
  }
  int GetLastParagraphNumber() const {
    return m_paragraphPosition + static_cast<int>(m_paragraphEnds.size());
  }
  // Running counters after the last item: words of the unfinished sentence
  // and paragraph, sentences of the unfinished paragraph. These are what the
  // next section of the same text starts from.
  int GetWordsInLastSentence() const { return m_wordInSentence; }
  int GetWordsInLastParagraph() const { return m_wordInParagraph; }
  int GetSentencesInLastParagraph() const { return m_sentenceInParagraph; }
  // The last real word closed a sentence (or a paragraph).
  bool IsLastWordBreaksSentence() const;
  bool IsLastWordBreaksParagraph() const;
  const std::vector<int>& GetSentenceEnds() const { return m_sentenceEnds; }
  const std::vector<int>& GetParagraphEnds() const { return m_paragraphEnds; }

  // --- marks --------------------------------------------------------------
  // Marks every item.
  void MarkAllWords();
  // Index of the first real word that is marked (or holds a marked part);
  // -1 when none.
  int GetFirstMarked() const;

  // --- editing ------------------------------------------------------------
  // Drops the parse (items, words, ends, marks); the contents stay.
  void Clear();
  // Removes the first n real words (n is clamped to the word count) and
  // every item before the first word kept; the remaining items move to the
  // front. Of the sentence ends at or before n only the last stays, reduced
  // by n like every later end (so it may become 0 or negative); likewise the
  // paragraph ends.
  void CutStart(int n);
  // Removes the last n real words (n is clamped to the word count): the
  // contents end one character before the first removed word's item (the
  // separating blank goes too); items past that point are dropped or
  // shortened; sentence and paragraph ends after the kept words are dropped.
  void CutEnd(int n);
  // Appends another section's text (and, when both are parsed, its items,
  // marks and ends). With addSpace set, a blank separates the two texts
  // unless one side already has white space there.
  void AddSection(const VornSection* other, int addSpace);

  // How a section reaches the output that holds it: the output module
  // installs its "print what can be printed" call here, since sections sit
  // below the output in the layering. Without it OnFree leaves an output's
  // queue for its next print.
  using OutputResume = void (*)(VornOutput* output);
  static void SetOutputResume(OutputResume resume);

  // --- text building ------------------------------------------------------
  // The text of the items, white space items left out and a single blank put
  // before a piece that followed white space. Stops after maxWords real words
  // (when >= 0) and before a piece that would make the text reach maxLength
  // characters (when >= 0), except that a first piece is cut to maxLength
  // and taken. wordsOut receives the real words taken.
  std::string MakeWordFromContents(int maxWords, int maxLength, int* wordsOut = nullptr);
  // The text of at most 16 leading words, mapped through the pack's index
  // table, with 0xA0 for every blank; a text without any blank (one word)
  // ends with one 0xA0. Never longer than 255 bytes.
  std::string MakeExpression(int* wordsOut = nullptr);

 protected:
  // Puts a word into this section's store; subclasses' CreateWord and
  // CreateCopyWord make their words through this.
  VornWord* NewWord(VornWord&& word) { return m_store.Add(std::move(word)); }
  // Constructs a word in place in this section's store.
  template <class... Args>
  VornWord* EmplaceWord(Args&&... args) {
    return m_store.Emplace(std::forward<Args>(args)...);
  }
  // A copy of word and its parts in this section's store, moved to start.
  VornWord* CopyWordAt(const VornWord& word, int start);
  std::string& MarkedContents() { return m_markedContents; }
  std::string& Contents() { return m_contents; }
  // Ensures the contents are parsed.
  void EnsureParsed() {
    if (!m_parsed) ParseContents();
  }

 private:
  void ResetParse();
  void EmitPair(VornWord* first, VornWord* second);
  void EmitCompound(VornWord* compound);
  void EmitOne(VornWord* item, bool testBreaks);
  void AppendItem(VornWord* item);
  void Renumber();
  void RecountRunning();
  std::string CollectText(int maxWords, int maxLength, int* wordsOut, bool* blankInserted);
  int WordIndex(const VornWord* word) const;
  // Lists reuse the storage of lists of sections gone before (per thread).
  static void TakeList(std::vector<VornWord*>& list, std::size_t expected);
  static void GiveList(std::vector<VornWord*>& list);

  VornOutput* m_output = nullptr;
  VornLangPackPtr m_langPack;
  std::string m_contents;
  std::string m_markedContents;
  int m_lockCount = 0;
  int m_wordPosition = 0;
  int m_sentencePosition = 0;
  int m_paragraphPosition = 0;
  // The in-unit counters as the parser gave them, and as parsing left them.
  int m_startWordInSentence = 0;
  int m_startWordInParagraph = 0;
  int m_startSentenceInParagraph = 0;
  int m_wordInSentence = 0;
  int m_wordInParagraph = 0;
  int m_sentenceInParagraph = 0;
  std::vector<VornWord*> m_words;
  std::vector<VornWord*> m_items;
  // Signed: CutStart may leave an end at or before the new first word.
  std::vector<int> m_sentenceEnds;
  std::vector<int> m_paragraphEnds;
  int m_parsed = 0;
  int m_marked = 0;
  int m_breakOnNewLine = 1;
  int m_highlightCount = 0;
  VornWordStore m_store;
};
