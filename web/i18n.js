(function () {
  'use strict';
  var AM = window.AM = window.AM || {};

  // Indonesian phrase, English text. Grouped by the screen they serve; the first of two equal
  // phrases wins.
  var PHRASES = [
    // -- connect screen --
    ['Sambungkan ke HP', 'Connect to a phone'],
    ['HP yang menjalankan Tolva Mobile dengan "Izinkan remote" menyala (Setelan) di Wi-Fi yang sama muncul di sini.',
      'Phones running Tolva Mobile with "Allow remote" on (Settings) on the same Wi-Fi appear here.'],
    ['HP yang ditemukan', 'Phones found'],
    ['Pilih HP ini', 'Choose this phone'],
    ['HP ditemukan.', 'phone(s) found.'],
    ['Mencari di jaringan... (HP: Setelan › Remote dari komputer › Izinkan remote)',
      'Searching the network... (phone: Settings › Remote from a computer › Allow remote)'],
    ['Mencari di jaringan...', 'Searching the network...'],
    ['Belum ada HP. Nyalakan "Izinkan remote" di HP atau ketik alamat manual.',
      'No phone yet. Switch "Allow remote" on on the phone or type the address.'],
    ['Alamat manual', 'Manual address'],
    ['Bila HP tidak muncul: ketik alamat yang tampil di HP', 'If the phone does not appear: type the address shown on the phone'],
    ['Alamat IP HP', 'Phone IP address'],
    ['Alamat IP yang tampil di HP (Setelan, Remote dari komputer)',
      'The IP address shown on the phone (Settings, Remote from a computer)'],
    ['Port (biasanya 47830)', 'Port (usually 47830)'],
    ['Buka manual', 'Open the manual'],
    ['Manual', 'Manual'],
    ['Lanjut', 'Continue'],
    ['Lanjut ke kode pasangan', 'Continue to the pairing code'],
    ['Kode pasangan', 'Pairing code'],
    ['Ketik 6 angka yang tampil di HP', 'Type the 6 digits shown on the phone'],
    ['(Setelan › Remote dari komputer)', '(Settings › Remote from a computer)'],
    ['Komputer yang sudah pernah dipasangkan boleh langsung Sambungkan.', 'A computer paired before can just press Connect.'],
    ['Angka', 'Digit'],
    ['dari', 'of'],
    ['Kembali', 'Back'],
    ['Kembali ke daftar HP', 'Back to the phone list'],
    ['Sambungkan', 'Connect'],
    ['Menyambung...', 'Connecting...'],
    ['Kode salah. Lihat kode di HP (Setelan › Remote dari komputer).',
      'Wrong code. See the code on the phone (Settings › Remote from a computer).'],
    // the phone's own pause after too many wrong codes, e.g. "... coba lagi dalam 10 detik"
    ['Terlalu banyak kode salah, coba lagi dalam', 'Too many wrong codes, try again in'],
    ['detik', 's'],
    // status bar and closing
    ['Tersambung.', 'Connected.'],
    ['Putuskan', 'Disconnect'],
    ['Putuskan dari HP ini', 'Disconnect from this phone'],
    ['Diputus.', 'Disconnected.'],
    ['Terputus.', 'Disconnected.'],
    ['Dock tidak tersedia: perbarui Tolva Mobile ke 1.0.0 di HP', 'Dock not available: update Tolva Mobile to 1.0.0 on the phone'],
    // the system's keyring (credential store)
    ['Menunggu keyring sistem... Bila sistem meminta kata sandi keyring, jawab di jendelanya.',
      'Waiting for the system keyring... If the system asks for the keyring password, answer in its window.'],
    ['Tersambung. Pasangan ini tidak diingat', 'Connected. This pairing is not remembered'],
    ['tidak ada keyring sistem', 'there is no system keyring'],
    ['keyring sistem menolak atau gagal', 'the system keyring refused or failed'],
    ['keyring sistem tidak menjawab', 'the system keyring did not answer'],
    ['Lain kali ketik kode lagi.', 'Type the code again next time.'],
    // reconnecting by itself
    ['Menyambung ulang otomatis dalam', 'Reconnecting automatically in'],
    ['Menyambung ulang...', 'Reconnecting...'],
    ['Berhenti menyambung ulang', 'Stop reconnecting'],
    ['Batal', 'Cancel'],
    ['Sambung ulang otomatis', 'Reconnect automatically'],
    ['Sambungkan lagi sendiri bila sambungan ke HP terputus', 'Connect again by itself when the connection to the phone is lost'],
    ['Tersambung lagi', 'Connected again'],
    // -- host reasons --
    ['sambungan ke HP terputus', 'the connection to the phone was lost'],
    ['HP tidak menjawab di', 'The phone does not answer at'],
    ['Nyalakan layar HP, buka Tolva, cek "Izinkan remote" dan Wi-Fi yang sama.',
      'Turn the phone screen on, open Tolva, check "Allow remote" and the same Wi-Fi.'],
    ['Mac: System Settings > Privacy & Security > Local Network > Tolva Remote harus ON.',
      'Mac: System Settings > Privacy & Security > Local Network > Tolva Remote must be ON.'],
    ['Linux: firewall komputer harus mengizinkan UDP 47831 masuk dan TCP 47830 keluar.',
      'Linux: the computer\'s firewall must let UDP 47831 in and TCP 47830 out.'],
    ['Windows: Windows Defender Firewall harus mengizinkan Tolva Remote di jaringan Private.',
      'Windows: Windows Defender Firewall must allow Tolva Remote on Private networks.'],
    ['HP tidak membuktikan bahwa ia HP yang dipasangkan. Ketik kode yang tampil di HP untuk memasangkan lagi.',
      'The phone did not prove that it is the paired phone. Type the code shown on the phone to pair again.'],
    ['HP ini', 'this phone'],
    ['tidak', 'no'],
    ['HP memakai Tolva Mobile lama: perbarui app di HP', 'The phone runs an old Tolva Mobile: update the app on the phone'],
    ['HP tidak terverifikasi (bukan HP yang dipasangkan)', 'Phone not verified (not the paired phone)'],
    ['sambungan tidak sah (data rusak atau bukan dari HP ini)', 'invalid connection (damaged data, or not from this phone)'],
    ['sambungan tidak sah', 'invalid connection'],
    ['ditolak', 'refused'],
    // -- mixer --
    ['Bawaan', 'Built-in'],
    ['Mati', 'Off'],
    ['Input untuk', 'Input for'],
    [': In 1, In 2 atau In 1+2 (digabung). In 1+2 = suara tetap masuk ke', ': In 1, In 2 or In 1+2 (combined). In 1+2 = the sound still reaches'],
    ['walaupun interface menukar kanal', 'even when the interface swaps channels'],
    [': stereo (pasangan), mono (satu input) atau mono 1+2 digabung, atau Mati', ': stereo (pair), mono (one input) or mono 1+2 combined, or Off'],
    ['Hapus Channel 5', 'Delete Channel 5'],
    ['Ketuk sekali lagi untuk menghapus Channel 5', 'Tap again to delete Channel 5'],
    ['Channel 5 dihapus', 'Channel 5 deleted'],
    ['Aktif', 'Active'],
    ['Bypass', 'Bypass'],
    ['Kosongkan slot ini', 'Empty this slot'],
    ['Kosongkan', 'Empty'],
    ['Tutup editor', 'Close editor'],
    // -- insert slots, plug-in list, editors --
    ['Cari plug-in', 'Search plug-in'],
    ['Ketik nama plug-in untuk mencari', 'Type a plug-in name to search'],
    ['Satu plug-in cocok', 'One plug-in matches'],
    ['plug-in cocok', 'plug-ins match'],
    ['Waktu manual', 'Manual time'],
    ['Tempo belum terdeteksi', 'Tempo not detected yet'],
    ['Nada manual', 'Manual key'],
    ['Mendengarkan musik untuk mencari nada...', 'Listening to the music to find the key...'],
    ['Tempo ikut deteksi', 'Tempo follows detection'],
    ['Tempo bebas', 'Free tempo'],
    ['Insert aktif', 'Insert active'],
    ['Insert bypass', 'Insert bypassed'],
    ['kosong, tambah plug-in', 'empty, add a plug-in'],
    ['Tambah plug-in ke slot', 'Add a plug-in to slot'],
    [': ketuk = editor, ketuk dua kali = nyala / bypass, tahan = menu hapus', ': tap = editor, double tap = on / bypass, hold = remove menu'],
    [', tahan lalu geser = pindah', ', hold and drag = move'],
    [': lepas = menu hapus', ': release = remove menu'],
    [', geser = pindah', ', drag = move'],
    ['Urutan insert', 'Insert order'],
    ['tidak lagi di slot, urutan tetap', 'is no longer in a slot; the order stays'],
    ['Hapus insert', 'Remove insert'],
    ['Batal', 'Cancel'],
    ['dikosongkan', 'emptied'],
    [': tidak ada plug-in lagi untuk ditambahkan', ': no more plug-ins to add'],
    ['Pilih plug-in untuk', 'Choose a plug-in for'],
    ['ditambahkan, nyala', 'added, on'],
    ['Ducking musik', 'Music ducking'],
    ['Pad menurunkan', 'Pad lowers'],
    ['sedang', 'medium'],
    // -- fader, mute, pan, meters --
    ['(sama dengan tombol mute di layar browser)', '(same as the mute button on the browser screen)'],
    ['nyala', 'on'],
    ['mati', 'off'],
    [': tarik kiri / kanan = pan', ': drag left / right = pan'],
    [',  tarik naik / turun = lebar (Stereo pan); ketuk dua kali = tengah; ketuk tiga kali = tengah dan lebar penuh',
      ',  drag up / down = width (Stereo pan); double tap = centre; triple tap = centre and full width'],
    ['lebar', 'width'],
    ['ketik angka', 'type a number'],
    ['Ketuk dua kali: ketik angka pan', 'Double tap: type the pan number'],
    ['Mono pan: ketuk untuk ganti ke Stereo pan', 'Mono pan: tap to switch to Stereo pan'],
    ['Stereo pan: ketuk untuk ganti ke Mono pan', 'Stereo pan: tap to switch to Mono pan'],
    ['Kunci fader dan pan', 'Lock fader and pan'],
    ['Fader dan pan terkunci', 'Fader and pan locked'],
    ['Fader dan pan tidak terkunci', 'Fader and pan unlocked'],
    // -- strip names, strip menu, colours, order, key sources --
    [': tahan untuk memindah, lepas = menu (Enter, atau Alt + panah)', ': hold to move, let go = menu (Enter, or Alt + arrow)'],
    ['Tahan nama: angkat channel, geser kiri / kanan; lepas tanpa geser = menu (Copy, warna)',
      'Hold the name: lift the channel, drag left / right; let go without moving = menu (Copy, colour)'],
    ['diangkat: geser kiri / kanan, lepas tanpa geser = menu', 'lifted: drag left / right, let go without moving = menu'],
    ['dipindah ke kiri', 'moved left'],
    ['dipindah ke kanan', 'moved right'],
    ['dipindah', 'moved'],
    ['sudah di ujung', 'is already at the end'],
    ['Pindah ke kiri', 'Move left'],
    ['Pindah ke kanan', 'Move right'],
    ['Ganti nama', 'Rename'],
    ['Nama baru', 'New name'],
    ['Simpan', 'Save'],
    ['Kembalikan nama bawaan', 'Restore the default name of'],
    ['Nama bawaan', 'Default name'],
    ['Paste dari', 'Paste from'],
    ['Warna channel', 'Channel colour'],
    ['Tanpa warna', 'No colour'],
    ['Hapus warna channel', 'Remove the channel colour'],
    ['dihapus', 'removed'],
    ['Tutup menu channel', 'Close the channel menu'],
    ['Merah muda', 'Pink'],
    ['Merah', 'Red'],
    ['Oranye', 'Orange'],
    ['Kuning', 'Yellow'],
    ['Hijau', 'Green'],
    ['Biru', 'Blue'],
    ['Ungu', 'Purple'],
    ['Pakai sebagai sumber chord dan nada:', 'Use as the chord and key source:'],
    [' (Pad juga perlu DUCK menyala di strip Pad)', ' (Pad also needs DUCK on in the Pad strip)'],
    ['Sumber chord dan nada', 'Chord and key source'],
    ['Harmonizer mendengarkan sumber yang menyala untuk mencari nada dan chord. Tidak ada yang menyala atau tidak ada suara: memakai suara masukannya sendiri. Ikut disimpan di Scene.',
      'The Harmonizer listens to the sources that are on to find the key and chords. None on, or no sound: it uses its own input voice. Saved in the Scene.'],
    // -- channel copy and paste --
    ['Paste ke {0} dari {1}', 'Paste to {0} from {1}'],
    ['Paste ke {0} (dari {1})', 'Paste to {0} (from {1})'],
    [': pilih yang disalin', ': choose what to copy'],
    ['Insert dan parameternya', 'Inserts and their parameters'],
    ['Warna', 'Colour'],
    ['Tidak ada yang bisa disalin', 'Nothing to copy'],
    ['Tidak ada yang dipilih', 'Nothing chosen'],
    [' disalin. Buka menu channel lain: Paste', ' copied. Open another channel\'s menu: Paste'],
    ['Channel ini tidak bisa disalin, salinan sebelumnya tetap', 'This channel cannot be copied; the previous copy stays'],
    ['ditempel ke', 'pasted onto'],
    ['Salinan channel tidak bisa dipakai:', 'The channel copy cannot be used:'],
    ['data rusak', 'damaged data'],
    ['terlalu besar', 'too large'],
    ['channel tidak dikenal', 'unknown channel'],
    ['plug-in tidak dikenal', 'unknown plug-in'],
    ['Tidak ada yang ditempel', 'Nothing was pasted'],
    // -- sends --
    ['Pilih tujuan send (None = lepas send)', 'Choose the send target (None = detach)'],
    ['. Pilih tujuan send', '. Choose the send target'],
    ['None (lepas send)', 'None (detach the send)'],
    [' (level off, tahan knob untuk menaikkan)', ' (level off, hold the knob to raise it)'],
    [': dilepas', ': detached'],
    ['Tahan lalu geser = level, lepas tanpa geser = menu, ketuk = mute, ketuk 2x = ketik nilai',
      'Hold then drag = level, let go without moving = menu, tap = mute, double tap = type a value'],
    ['Nyalakan send', 'Unmute send'],
    ['Ketik nilai...', 'Type a value...'],
    ['Ketik nilai', 'Type a value'],
    ['Buka editor', 'Open editor'],
    ['Lepas send (None)', 'Detach send (None)'],
    ['Lepas send', 'Detach send'],
    // -- gestures and value entry --
    ['Ketik angka lalu Enter. Esc = batal', 'Type a number, then Enter. Esc = cancel'],
    ['Isi angka', 'Enter a value'],
    ['sampai', 'to'],
    // -- editor --
    ['Urungkan', 'Undo'],
    ['Ulangi', 'Redo'],
    ['Urungkan perubahan terakhir (Ctrl+Z)', 'Undo the last change (Ctrl+Z)'],
    ['Ulangi perubahan (Ctrl+Shift+Z)', 'Redo the change (Ctrl+Shift+Z)'],
    ['Diurungkan', 'Undone'],
    ['Diulangi', 'Redone'],
    ['ketuk untuk ketik angka', 'tap to type a number'],
    [': ketik angka', ': type a number'],
    ['Mulai Learn', 'Start Learn'],
    ['Learn mulai. Diam dua detik, biarkan hanya derau ruangan.', 'Learn started. Stay quiet for two seconds, only the room noise.'],
    ['Learn selesai', 'Learn done'],
    ['Diam...', 'Quiet...'],
    ['nada turun', 'step down'],
    ['nada naik', 'step up'],
    ['Semua (32 ms)', 'All voices (32 ms)'],
    ['Wanita (11 ms)', 'Female (11 ms)'],
    // -- vocal strip --
    ['Urutan tetap: Denoise, Expander, EQ, De-Esser, Comp, Limiter. Titik hijau = bypass per efek. Denoise: pilihan Latency sama dengan Tolva Lite (bawaan Zero).',
      'Fixed order: Denoise, Expander, EQ, De-Esser, Comp, Limiter. Green dot = bypass per effect. Denoise: the same Latency choices as Tolva Lite (default Zero).'],
    ['Latensi 0 ms (kualitas paling rendah)', 'Latency 0 ms (lowest quality)'],
    ['Latensi', 'Latency'],
    ['Tekan Mulai Learn di ruangan sunyi: tanpa Learn derau hanya sedikit berkurang',
      'Press Start Learn in a quiet room: without Learn the noise is only slightly reduced'],
    // -- pictures --
    ['Grafik EQ, geser titik untuk mengubah Freq dan Gain', 'EQ graph, drag a point to change Freq and Gain'],
    ['Notch (merah) muncul otomatis saat feedback terdeteksi', 'Notches (red) appear by themselves when feedback is detected'],
    ['Channel ini turun', 'This channel goes down'],
    ['dB saat input key berbunyi', 'dB while the input key sounds'],
    ['Notch pada', 'Notch at'],
    ['Hz dan harmonik', 'Hz and harmonics'],
    ['Ulangan echo \u00b7 jarak =', 'Echo repeats \u00b7 spacing ='],
    ['(ikut tempo)', '(follows tempo)'],
    ['Peluruhan \u00b7 Decay', 'Decay'],
    ['Modulasi tiap voice \u00b7 Rate', 'Modulation of each voice \u00b7 Rate'],
    ['(musik)', '(music)'],
    ['Nada vokal (biru) dan voice harmoni (hijau) bergerak mengikuti nyanyian',
      'The sung note (blue) and the harmony voices (green) follow the singing'],
    ['[contoh]', '[example]'],
    // -- manual and dock --
    ['Garis dock: tarik naik / turun, ketuk dua kali = sembunyikan / tampilkan', 'Dock line: drag up / down, double tap = hide / show'],
    ['Tarik naik / turun: tinggi dock. Klik dua kali: sembunyikan / tampilkan tombol',
      'Drag up / down: dock height. Double click: hide / show the buttons'],
    ['Kontrol', 'Control'],
    ['Tombol kontrol (mute, efek, key)', 'Control buttons (mute, effects, key)'],
    ['Halaman tombol kontrol', 'Control buttons page'],
    ['16 sample pad: klik = bunyi', '16 sample pads: click = play'],
    ['Halaman sample pad', 'Sample pad page'],
    ['Hentikan semua pad', 'Stop all pads'],
    ['Hentikan semua pad yang sedang bunyi', 'Stop every pad that is playing'],
    ['Kosong', 'Empty'],
    ['aktif', 'active'],
    ['Tombol kosong (atur di HP)', 'Empty button (set it on the phone)'],
    ['Pad kosong (pilih file di HP)', 'Empty pad (pick a file on the phone)'],
    ['penuh', 'full'],
    ['tersembunyi', 'hidden'],
    ['Pilih bab', 'Choose a chapter'],
    ['Tutup', 'Close'],
    // -- OSC --
    ['Kontrol OSC: aplikasi kontrol, tombol dan show controller', 'OSC control: control apps, button decks and show controllers'],
    ['Kontrol OSC', 'OSC control'],
    ['Server OSC menyala', 'OSC server on'],
    ['Port OSC', 'OSC port'],
    ['Dengar juga dari jaringan lokal', 'Also listen on the local network'],
    ['Pengirim yang diizinkan (alamat IP, pisahkan dengan koma)', 'Allowed senders (IP addresses, separated by commas)'],
    ['Hanya alat dengan alamat ini yang didengar dari jaringan. Komputer ini sendiri selalu boleh.',
      'Only devices with these addresses are heard from the network. This computer itself always is.'],
    ['OSC aktif (jaringan lokal): port ', 'OSC on (local network): port '],
    ['OSC aktif: port ', 'OSC on: port '],
    ['OSC mati: ', 'OSC off: '],
    ['OSC mati.', 'OSC off.'],
    ['Versi program ini dibuat tanpa server OSC.', 'This version of the program was built without the OSC server.'],
    ['OSC mati', 'OSC off'],
    [', pelanggan ', ', subscribers '],
    [', ditolak ', ', refused '],
    ['Tersimpan.', 'Saved.'],
    ['sedang dipakai program lain', 'is in use by another program'],
    ['Pengaturan OSC tidak sah', 'The OSC settings are not valid'],
    ['Port harus angka 1 sampai 65535', 'The port must be a number from 1 to 65535'],
    ['Terlalu banyak alamat pengirim (paling banyak 32)', 'Too many sender addresses (at most 32)'],
    ['Alamat pengirim tidak sah (contoh: 192.168.1.20)', 'Not a valid sender address (for example: 192.168.1.20)'],
    // -- MIDI control surfaces --
    ['Kontrol MIDI: port, preset, pemetaan', 'MIDI control: ports, preset, mappings'],
    ['Kontrol MIDI', 'MIDI control'],
    ['Port masukan MIDI', 'MIDI input port'],
    ['Port keluaran MIDI', 'MIDI output port'],
    ['Masukan tersambung: ', 'Input connected: '],
    ['Menunggu masukan ', 'Waiting for the input '],
    ['Pilih port masukan. ', 'Choose an input port. '],
    ['Masukan', 'Input'],
    ['Keluaran', 'Output'],
    ['Preset', 'Preset'],
    ['Tanpa preset', 'No preset'],
    ['Generik (8 fader, 8 knob, tombol mute)', 'Generic (8 faders, 8 knobs, mute buttons)'],
    ['Mackie Control', 'Mackie Control'],
    ['Pemetaan MIDI dimuat: ', 'MIDI mappings loaded: '],
    ['Pemetaan MIDI', 'MIDI mappings'],
    ['Kontrol yang dipelajari', 'Control to learn'],
    ['Pesan MIDI berikutnya mengikat kontrol ini', 'The next MIDI message binds this control'],
    ['Pelajari MIDI: ', 'Learn MIDI: '],
    ['Pelajari MIDI', 'Learn MIDI'],
    ['Pelajari lagi', 'Learn again'],
    ['Pelajari', 'Learn'],
    ['Hapus semua pemetaan', 'Clear all mappings'],
    ['Hapus semua', 'Clear all'],
    ['Hapus pemetaan ini', 'Remove this mapping'],
    ['Semua pemetaan MIDI dihapus', 'All MIDI mappings cleared'],
    ['Simpan pemetaan ke file', 'Save the mappings to a file'],
    ['Muat pemetaan dari file', 'Load mappings from a file'],
    ['Ekspor', 'Export'],
    ['Impor', 'Import'],
    ['Belum ada pemetaan.', 'No mappings yet.'],
    ['Pesan', 'Message'],
    ['Mode', 'Mode'],
    ['Tindakan', 'Actions'],
    ['Langsung', 'Jump'],
    ['Pick-up', 'Pick-up'],
    ['Relatif (komplemen dua)', 'Relative (two\'s complement)'],
    ['Relatif (offset biner)', 'Relative (binary offset)'],
    ['Relatif (tanda dan besar)', 'Relative (sign and magnitude)'],
    ['Ganti nyala/mati', 'Toggle'],
    ['Selama ditekan', 'Momentary'],
    ['Menunggu pesan MIDI...', 'Waiting for a MIDI message...'],
    ['Menanya sistem MIDI...', 'Asking the MIDI system...'],
    ['Tidak ada sistem MIDI yang tersedia di komputer ini. Port tidak bisa dipilih. ',
      'No MIDI system is available on this computer. No port can be chosen. '],
    ['tidak ada perangkat sequencer ALSA', 'no ALSA sequencer device'],
    ['server JACK tidak berjalan', 'no JACK server is running'],
    ['Sistem MIDI: ', 'MIDI system: '],
    ['Gerakkan kontrol di perangkat MIDI untuk ', 'Move a control on the MIDI device for '],
    ['Bank MIDI: ', 'MIDI bank: '],
    ['MIDI dipelajari: ', 'MIDI learnt: '],
    ['File terlalu besar untuk pemetaan MIDI', 'The file is too large for MIDI mappings'],
    ['File ini bukan pemetaan MIDI yang bisa dibaca; pemetaan tidak diubah.',
      'This file holds no MIDI mappings that can be read; the mappings are unchanged.'],
    ['Tombol dock', 'Dock button'],
    ['(tidak ada)', '(none)'],
    // -- mixer files, history and undo --
    ['File mixer', 'Mixer file'],
    ['Simpan, buka dan riwayat mixer', 'Save, open and the mixer\'s history'],
    ['Simpan mixer ke file', 'Save mixer to file'],
    ['Simpan seluruh mixer HP ke file di komputer', 'Save the phone\'s whole mixer to a file on the computer'],
    ['Buka file mixer: {0}', 'Open mixer file: {0}'],
    ['Buka file mixer', 'Open mixer file'],
    ['Buka file mixer, lihat bedanya dengan HP, lalu terapkan', 'Open a mixer file, see how it differs from the phone, then apply it'],
    ['Riwayat mixer: ', 'Mixer history: '],
    ['Riwayat mixer', 'Mixer history'],
    ['Keadaan mixer HP ini yang tersimpan di komputer', 'The states of this phone\'s mixer kept on the computer'],
    ['Fader dan mute', 'Fader and mute'],
    ['Nama', 'Name'],
    ['Terapkan', 'Apply'],
    ['(tidak ada)', '(none)'],
    ['… dan {0} lainnya', '… and {0} more'],
    ['Mixer disimpan ke ', 'Mixer saved to '],
    ['Mixer tidak tersimpan: ', 'Mixer not saved: '],
    ['Mixer tidak bisa disimpan: ', 'The mixer cannot be saved: '],
    ['File mixer ditolak: ', 'Mixer file refused: '],
    ['. Tidak ada yang diubah.', '. Nothing was changed.'],
    ['File mixer sama dengan mixer di HP: tidak ada yang berubah', 'The mixer file equals the phone\'s mixer: nothing changes'],
    ['Menerapkan file mixer: ', 'Applying the mixer file: '],
    ['File mixer diterapkan: ', 'Mixer file applied: '],
    ['Sambungan ke HP terputus: ', 'The connection to the phone was lost: '],
    [' perubahan diterapkan', ' changes applied'],
    [' perubahan', ' changes'],
    ['Belum tersambung ke HP', 'Not connected to a phone yet'],
    ['bukan file mixer Tolva: bersarang terlalu dalam', 'not a Tolva mixer file: nested too deep'],
    ['bukan file mixer Tolva', 'not a Tolva mixer file'],
    ['versi file mixer tidak dikenal', 'unknown mixer file version'],
    ['file rusak atau terpotong', 'the file is damaged or cut short'],
    ['bagian tidak dikenal', 'unknown part'],
    ['file terlalu besar (lebih dari 8 MiB)', 'the file is too large (more than 8 MiB)'],
    ['file terlalu banyak isinya', 'the file holds too much'],
    ['file tidak bisa dibuka', 'the file cannot be opened'],
    ['file tidak bisa ditulis', 'the file cannot be written'],
    ['kunci tidak sah', 'invalid key'],
    ['kunci tidak dikenal', 'unknown key'],
    ['nilai tidak sah', 'invalid value'],
    ['riwayat tidak dikenal', 'unknown history entry'],
    ['Riwayat tidak bisa dibuka: ', 'The history entry cannot be opened: '],
    ['Belum ada riwayat mixer untuk HP ini', 'No mixer history for this phone yet'],
    ['Awal sesi sebelumnya', 'Start of the previous session'],
    ['Awal sesi', 'Start of a session'],
    ['Setelah perubahan', 'After changes'],
    ['Urungkan perubahan mixer', 'Undo the mixer change'],
    ['Ulangi perubahan mixer', 'Redo the mixer change'],
    ['Diurungkan: ', 'Undone: '],
    ['Diulangi: ', 'Redone: '],
    [' diubah di HP sejak itu, nilai HP dipertahankan', ' changed on the phone since then, the phone\'s value kept'],
    [' tidak bisa dikembalikan', ' could not be restored'],
    ['Tidak ada yang bisa diurungkan', 'Nothing to undo'],
    ['Tidak ada yang bisa diulangi', 'Nothing to redo'],
  ];

  // ==== translation ====

  // The page language comes from the address only: the connect screen reloads with ?lang=
  // whenever the host's stored choice or the user's pick differs from what is shown.
  var langMatch = /[?&]lang=(en|id)\b/.exec(window.location.search || '');
  AM.lang = langMatch ? langMatch[1] : 'en';

  var ATTRS = ['title', 'aria-label', 'placeholder', 'aria-valuetext'];
  var ONE_WORD = /^[A-Za-z]+$/;

  // One map and one expression for the whole table, longest phrase first so that the
  // alternation picks the longest phrase at each position.
  var english = new Map();
  var matcher = (function () {
    var order = PHRASES.map(function (pair, i) { return { p: pair[0], e: pair[1], i: i }; });
    order.sort(function (a, b) { return (b.p.length - a.p.length) || (a.i - b.i); });
    var alts = [];
    order.forEach(function (row) {
      if (!row.p || english.has(row.p)) return;
      english.set(row.p, row.e);
      var esc = row.p.replace(/[.*+?^${}()|[\]\\\/-]/g, '\\$&');
      alts.push(ONE_WORD.test(row.p) ? '\\b' + esc + '\\b' : esc);
    });
    return alts.length ? new RegExp(alts.join('|'), 'g') : null;
  })();

  function swap(m) { return english.get(m); }

  // A cache of translated texts (the page redraws the same texts over and over), and the
  // results that a second pass would change: a few English texts begin with their own
  // Indonesian phrase ("mix + meter" becomes "mix + meters"). Those results are kept for the
  // life of the page and returned as they are, so translating a translated text never grows it.
  // The cache may forget; that set never does, and stays as small as such texts are rare.
  var MEMO_MAX = 4000;
  var memo = new Map();
  var unstable = new Set();

  function tr(text) {
    if (AM.lang !== 'en' || text === undefined || text === null) return text;
    var s = typeof text === 'string' ? text : String(text);
    if (!s || !matcher || unstable.has(s)) return s;
    var out = memo.get(s);
    if (out !== undefined) return out;
    out = s.replace(matcher, swap);
    if (out !== s && out.replace(matcher, swap) !== out) unstable.add(out);
    if (memo.size >= MEMO_MAX) memo.delete(memo.keys().next().value);
    memo.set(s, out);
    return out;
  }
  AM.tr = tr;

  // What the layer itself wrote, per node: the observer then skips its own writes instead of
  // scanning them again.
  var wrote = new WeakMap();

  function quiet(el) {
    return !!(el && el.closest && el.closest('[data-noi18n]'));
  }

  function rawTextParent(el) {
    return !!(el && el.closest && el.closest('script,style,textarea'));
  }

  function trText(node) {
    var v = node.data;
    if (!v || wrote.get(node) === v) return;
    var t = tr(v);
    if (t !== v) {
      node.data = t;
      wrote.set(node, t);
    }
  }

  function trAttr(el, name) {
    var v = el.getAttribute(name);
    if (!v) return;
    var mine = wrote.get(el);
    if (mine && mine[name] === v) return;
    var t = tr(v);
    if (t !== v) {
      el.setAttribute(name, t);
      if (!mine) { mine = {}; wrote.set(el, mine); }
      mine[name] = t;
    }
  }

  function walk(node) {
    var type = node.nodeType;
    if (type === 3) { trText(node); return; }
    if (type === 1) {
      if (node.hasAttribute('data-noi18n')) return;
      for (var i = 0; i < ATTRS.length; i++) trAttr(node, ATTRS[i]);
      var tag = node.localName;
      if (tag === 'script' || tag === 'style' || tag === 'textarea') return;
    } else if (type !== 9 && type !== 11) {
      return;
    }
    for (var c = node.firstChild; c; c = c.nextSibling) walk(c);
  }

  // Translates a node and everything inside it in place, unless it sits in an untranslatable
  // part of the page.
  AM.trTree = function (node) {
    if (AM.lang !== 'en' || !node) return;
    var parent = node.nodeType === 1 ? node.parentElement : node.parentNode;
    if (node.nodeType === 3) {
      if (quiet(node.parentElement) || rawTextParent(node.parentElement)) return;
    } else if (parent && parent.nodeType === 1 && quiet(parent)) {
      return;
    }
    walk(node);
  };

  function observed(records) {
    for (var i = 0; i < records.length; i++) {
      var r = records[i];
      if (r.type === 'childList') {
        for (var j = 0; j < r.addedNodes.length; j++) {
          var n = r.addedNodes[j];
          if (n.isConnected) AM.trTree(n);
        }
      } else if (r.type === 'characterData') {
        var el = r.target.parentElement;
        if (r.target.nodeType === 3 && el && !quiet(el) && !rawTextParent(el)) trText(r.target);
      } else if (r.type === 'attributes') {
        if (!quiet(r.target)) trAttr(r.target, r.attributeName);
      }
    }
  }

  function start() {
    if (AM.lang !== 'en' || !document.body) return;
    AM.trTree(document.body);
    new MutationObserver(observed).observe(document.body, {
      subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ATTRS
    });
    document.documentElement.setAttribute('lang', 'en');
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();

})();
