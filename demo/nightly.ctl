;Nightly maintenance of the demo boards
;board path command argument
1 MSGS\ Pack
2 MSGS\ Truncate 10
3 MSGS\ Received
4 MSGS\ Kill FOR SALE
1 MSGS\ Contents phrases.txt
4 MSGS\ From Bob Poster
5 MSGS\ Date_Delete 12
5 MSGS\ Switch SYSOP
2 MSGS\ All
0 MSGS\ Pack 639
