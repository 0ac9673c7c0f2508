; nightly.ctl - the maintenance tidemark works through every night.
;
; Run it from the bulletin-board directory (where LUMAPARM.LUM is):
;     tidemark -Q -B -Fnightly.ctl
; The crontab beside this file does that, with drive C: mapped to the
; host directory named by TIDEMARK_DRIVE_C.
;
; Every command line reads:   board  path  Command  argument...
;   board     the board number, 1 to 639 (0 with Pack: every board)
;   path      the directory of the board's MData.nnn and MBase.nnn files
;   Command   only its first letter counts, in either case, so
;             Truncate, trim and T are the same command
;   argument  a user name or a subject may run over several words
;
; A ";" in the very first column makes a comment, like this line.  A ";"
; anywhere else does not: " ;1 C:\MSGS\ Pack", with a blank in front, is
; a syntax error (";1" is no board number) and does nothing.  So is an
; empty line, so lone ";" lines space this file out.  Numbers are whole
; words: "30days" or "1e9" is a syntax error too, and a night with one
; ends in exit status 3.
;
; Board 1, the local chat board: remove what its addressee has received.
1 C:\MSGS\ Received
;
; Board 2: remove everything up to the last message 90 days old or older.
2 C:\MSGS\ Date_Delete 90
;
; Board 3: keep only the newest 200 messages.
3 C:\MSGS\ Truncate 200
;
; Board 4, the announcements: address every message to All, as public.
4 C:\MSGS\ All
;
; Board 5: remove the messages to a user, from a user, and either way.
; The whole name is compared, without regard to case.
5 C:\MSGS\ UserKill Old Account
5 C:\MSGS\ From Spam Sender
5 C:\MSGS\ Both Former Member
;
; Board 6: show the sysop's messages under the alias instead (line 11 of
; LUMAPARM.LUM becomes line 3).  AKA switches the other way.
6 C:\MSGS\ Switch SYSOP
;
; Board 7, the swap shop: remove messages whose subject contains the
; text.  Here case matters.
7 C:\MSGS\ Kill FOR SALE
;
; Board 8: remove messages whose subject or text contains a phrase of
; PHRASES.TXT, which is read from the current directory.
8 C:\MSGS\ Contents PHRASES.TXT
;
; Board 9: pack it, dropping the messages its users deleted.
9 C:\MSGS\ Pack
;
; Last, pack every board of C:\MSGS\ up to board 200.  With -B this
; deletes the backups (MDnnn.BAK, MBnnn.BAK) of the boards it packs.
0 C:\MSGS\ Pack 200
